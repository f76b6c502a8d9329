/*
 * Checks that normalizeArch maps known architecture aliases to one canonical name in any letter
 * case and returns every other name unchanged. Also checks that the build's own OS and
 * architecture names agree with the test harness.
 */
#include <gtest/gtest.h>

#include "osdetect/arch.h"
#include "osdetect_support.h"

namespace tolvik::osdetect {
namespace {

TEST(NormalizeArch, MapsKnownNamesIgnoringCase) {
  // Surrounding space is not trimmed: "x86_64 " misses the table and comes back as given, and so
  // does the empty name.
  const std::pair<std::string, std::string> cases[] = {
      {"x86_64", "amd64"},
      {"X86_64", "amd64"},
      {"amd64", "amd64"},
      {"AMD64", "amd64"},
      {"aarch64", "arm64"},
      {"arm64", "arm64"},
      {"ARM64", "arm64"},
      {"i386", "386"},
      {"i686", "386"},
      {"386", "386"},
      {"mips64", "mips64"},
      {"mips64el", "mips64"},
      {"MIPS64EL", "mips64"},
      // Names outside the table come back exactly as given.
      {"riscv64", "riscv64"},
      {"PPC64LE", "PPC64LE"},
      {"armv7l", "armv7l"},
      {"", ""},
      {"x86_64 ", "x86_64 "},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(normalizeArch(name), want) << name;
  }
}

TEST(BuildFacts, NameTheBuildInTheProgramsTerms) {
  EXPECT_EQ(buildOSName(), "linux");
  ASSERT_FALSE(test::hostBuildArch().empty()) << "tests run on amd64 or arm64 builds";
  EXPECT_EQ(normalizeArch(buildArchName()), test::hostBuildArch());
}

}  // namespace
}  // namespace tolvik::osdetect
