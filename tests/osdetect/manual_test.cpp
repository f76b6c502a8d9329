/*
 * Tests ParseManual, which turns a typed distribution text into an OSInfo record, by comparing
 * against records built with manual. Kylin entries take their package manager from the programs
 * found on PATH, so the tests place fake programs in a temporary bin directory and set PATH only
 * for a scope.
 */
#include <gtest/gtest.h>

#include "osdetect/manual.h"
#include "osdetect_support.h"

namespace tolvik::osdetect {
namespace {

using test::ScopedPath;
using test::TempDir;
using test::writeFakeProgram;

// Only these fields are set, so every other field of the expected record, such as VersionID,
// Kernel and IDLike, must stay at its default in what ParseManual returns.
OSInfo manual(std::string name, std::string distro, std::string version, std::string manager, std::string id) {
  OSInfo info;
  info.Name = std::move(name);
  info.Distro = std::move(distro);
  info.Version = std::move(version);
  info.Arch = test::hostBuildArch();
  info.PackageManager = std::move(manager);
  info.ID = std::move(id);
  return info;
}

class ParseManualTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ParseManualTest, BuildsTheRecordFromTheFamilyTable) {
  // The search path holds yum and zypper, so only the Kylin family's probe
  // could yield them.
  writeFakeProgram(dir / "bin", "zypper");
  writeFakeProgram(dir / "bin", "yum");
  // Declared before the table and kept for the whole test, so PATH holds only the fake bin while
  // every case runs and is restored afterwards.
  ScopedPath path(dir / "bin");
  // Example: "kylin-V10" gives Version "v10", the lower-cased text after the hyphen, while ID
  // keeps the text as typed; "KYLIN" has no hyphen, so Version is "kylin".
  const std::pair<std::string, OSInfo> cases[] = {
      {"kylin-V10", manual("linux", "Kylin", "v10", "yum", "kylin-V10")},
      {"KYLIN", manual("linux", "Kylin", "kylin", "yum", "KYLIN")},
      {"Ubuntu-22.04", manual("linux", "Ubuntu", "22.04", "apt", "Ubuntu-22.04")},
      {"debian-11", manual("linux", "Debian", "11", "apt", "debian-11")},
      {"centos-7", manual("linux", "CentOS", "7", "yum", "centos-7")},
      {"rhel-8", manual("linux", "RHEL", "8", "dnf", "rhel-8")},
      {"rocky-9", manual("linux", "Rocky Linux", "9", "dnf", "rocky-9")},
      {"openEuler-22.03", manual("linux", "openEuler", "22.03", "dnf", "openEuler-22.03")},
      // Without the hyphen the whole lower-case text is the version.
      {"ubuntu", manual("linux", "Ubuntu", "ubuntu", "apt", "ubuntu")},
      {"ubuntu22.04", manual("linux", "Ubuntu", "ubuntu22.04", "apt", "ubuntu22.04")},
      {"rhel9", manual("linux", "RHEL", "rhel9", "dnf", "rhel9")},
      {"debian-", manual("linux", "Debian", "", "apt", "debian-")},
      // Windows only as the exact word.
      {"WINDOWS", manual("windows", "Windows", "", "manual", "WINDOWS")},
      {"windows-10", manual("linux", "windows-10", "", "", "windows-10")},
      // Unknown families keep the text as typed and nothing else.
      {"fedora-38", manual("linux", "fedora-38", "", "", "fedora-38")},
      {"uos-20", manual("linux", "uos-20", "", "", "uos-20")},
      {"Arch Linux", manual("linux", "Arch Linux", "", "", "Arch Linux")},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(ParseManual(text), want) << text;
  }
}

// With an empty directory on PATH the Kylin probe finds nothing; with both yum and dnf it answers
// dnf. The second ScopedPath nests inside the first, so they restore PATH in reverse order.
TEST_F(ParseManualTest, KylinProbesTheSearchPath) {
  test::makeDirs(dir / "none");
  ScopedPath path(dir / "none");
  EXPECT_EQ(ParseManual("kylin-v10").PackageManager, "unknown");

  writeFakeProgram(dir / "both", "yum");
  writeFakeProgram(dir / "both", "dnf");
  ScopedPath both(dir / "both");
  EXPECT_EQ(ParseManual("Kylin-V10SP1").PackageManager, "dnf");
}

}  // namespace
}  // namespace tolvik::osdetect
