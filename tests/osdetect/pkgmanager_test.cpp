#include <gtest/gtest.h>
#include <unistd.h>

#include "osdetect/pkgmanager.h"
#include "osdetect_support.h"

namespace tolvik::osdetect {
namespace {

using test::ScopedPath;
using test::TempDir;
using test::writeFakeProgram;

// Each case runs with a search path that holds no package manager at all, so a
// fall-back to probing shows as "unknown".
class PackageManagerTest : public ::testing::Test {
 protected:
  TempDir dir;
};

struct InferCase {
  std::string name;
  std::vector<std::string> related;
  std::string want;
};

TEST_F(PackageManagerTest, InferFromTheTableFirstCandidateDecides) {
  ScopedPath path(dir / "empty");
  const InferCase cases[] = {
      {"ubuntu", {}, "apt"},
      {"debian", {}, "apt"},
      {"deepin", {}, "apt"},
      {"uos", {}, "apt"},
      {"kylin", {}, "apt"},
      {"pop", {}, "apt"},
      {"centos", {}, "dnf"},
      {"rhel", {}, "dnf"},
      {"fedora", {}, "dnf"},
      {"rocky", {}, "dnf"},
      {"alma", {}, "dnf"},
      {"openeuler", {}, "dnf"},
      {"opensuse", {}, "zypper"},
      {"suse", {}, "zypper"},
      {"arch", {}, "pacman"},
      {"manjaro", {}, "pacman"},
      // The name itself before its related names.
      {"linuxmint", {"ubuntu", "debian"}, "apt"},
      {"fedora", {"suse"}, "dnf"},
      // Related names in their order when the name is not in the table.
      {"almalinux", {"rhel", "centos", "fedora"}, "dnf"},
      {"opensuse-leap", {"suse", "opensuse"}, "zypper"},
      {"endeavouros", {"unknownos", "arch"}, "pacman"},
      // Only whole, exact names count.
      {"neokylin", {}, "unknown"},
      {"almalinux", {}, "unknown"},
      {"Ubuntu", {}, "unknown"},
      {"", {}, "unknown"},
  };
  for (const InferCase& c : cases) {
    EXPECT_EQ(inferPackageManager(c.name, c.related), c.want) << c.name;
  }
}

TEST_F(PackageManagerTest, InferFallsBackToProbing) {
  writeFakeProgram(dir / "bin", "zypper");
  ScopedPath path(dir / "bin");
  EXPECT_EQ(inferPackageManager("neokylin", {}), "zypper");
  EXPECT_EQ(inferPackageManager("unknownos", {"otheros"}), "zypper");
}

struct ProbeCase {
  std::string label;
  std::vector<std::string> programs;  // made executable in the probed directory
  std::string want;
};

TEST_F(PackageManagerTest, DetectTakesTheFirstManagerInFixedOrder) {
  const ProbeCase cases[] = {
      {"dnf and yum", {"yum", "dnf"}, "dnf"},
      {"all five", {"pacman", "zypper", "yum", "dnf", "apt"}, "apt"},
      {"only pacman", {"pacman"}, "pacman"},
      {"yum and zypper", {"zypper", "yum"}, "yum"},
      {"none", {}, "unknown"},
      {"other programs only", {"apt-get", "rpm", "dpkg"}, "unknown"},
  };
  for (const ProbeCase& c : cases) {
    TempDir probe;
    test::makeDirs(probe.path());
    for (const std::string& program : c.programs) writeFakeProgram(probe.path(), program);
    ScopedPath path(probe.path());
    EXPECT_EQ(detectPkgManager(), c.want) << c.label;
  }
}

TEST_F(PackageManagerTest, DetectIgnoresFilesThatCannotRun) {
  test::writeFile(dir / "bin/apt", "#!/bin/sh\n", 0644);
  test::makeDirs(dir / "bin/dnf");
  writeFakeProgram(dir / "bin", "pacman");
  ScopedPath path(dir / "bin");
  EXPECT_EQ(detectPkgManager(), "pacman");
}

TEST_F(PackageManagerTest, DetectSearchesEveryPathEntryInOrder) {
  writeFakeProgram(dir / "first", "yum");
  writeFakeProgram(dir / "second", "apt");
  ScopedPath path(dir / "missing:" + dir / "first:" + dir / "second");
  EXPECT_EQ(detectPkgManager(), "apt");
}

// A first hit in a relative or empty entry of PATH counts as not found, even
// when an absolute entry further on holds the same program.
TEST_F(PackageManagerTest, DetectIgnoresHitsInRelativeEntries) {
  writeFakeProgram(dir / "rel", "apt");
  writeFakeProgram(dir.path(), "dnf");
  writeFakeProgram(dir / "abs", "apt");
  writeFakeProgram(dir / "abs", "yum");
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    ScopedPath path("rel::" + dir / "abs");
    EXPECT_EQ(detectPkgManager(), "yum");
  }
  {
    ScopedPath path("rel");
    EXPECT_EQ(detectPkgManager(), "unknown");
  }
  ASSERT_EQ(chdir(saved), 0);
  free(saved);
}

}  // namespace
}  // namespace tolvik::osdetect
