/*
 * Exercises Detect, which builds an OSInfo record from an os-release file in the given paths, or
 * from `lsb_release -a` when no such file exists. It also adds the kernel release from `uname -r`.
 * Each test runs in a temporary directory, and the search path holds only its bin folder. The fake
 * programs written there therefore decide what lsb_release, uname and the package-manager probes
 * find. Expected records come from detected, which fixes the fields that the cases share.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "osdetect/detect.h"
#include "osdetect_support.h"

namespace tolvik::osdetect {
namespace {

using test::ScopedPath;
using test::TempDir;
using test::writeFakeProgram;

// Detection against fixture os-release files, with a search path that holds
// only the fake programs a case writes into `bin`.
class DetectTest : public ::testing::Test {
 protected:
  // Declared first because members are initialized in declaration order and the ones below build
  // their paths from it.
  TempDir dir;
  std::string bin = dir / "bin";
  std::string etc = dir / "etc/os-release";
  std::vector<std::string> paths{etc, dir / "usr/lib/os-release"};
  ScopedPath path{bin};

  void SetUp() override {
    test::makeDirs(bin);
    // The fake answers only -r, exits 2 for anything else, and pads its output with blanks.
    // detected expects 5.15.0-91-generic, so Detect must trim the output.
    writeFakeProgram(bin, "uname", "[ \"$1\" = -r ] || exit 2\nprintf ' 5.15.0-91-generic \\n'");
  }

  static constexpr const char* ubuntuLSBReport =
      "No LSB modules are available.\n"
      "Distributor ID:\tUbuntu\n"
      "Description:\tUbuntu 22.04.3 LTS\n"
      "Release:\t22.04\n"
      "Codename:\tjammy\n";

  // Writes a fake lsb_release that accepts only -a, writes noise to stderr that Detect must
  // ignore, and exits with status. The report is pasted inside single quotes, so it must not
  // contain one.
  void fakeLSBRelease(const std::string& report, int status = 0) {
    writeFakeProgram(bin, "lsb_release",
                     "[ \"$1\" = -a ] || exit 2\necho 'noise on stderr' >&2\nprintf '%s' '" + report + "'\nexit " +
                         std::to_string(status));
  }
};

// Name is always linux, Kernel is the fake uname's trimmed release and Arch is the build's, so the
// cases differ only in the fields passed here.
OSInfo detected(std::string distro, std::string version, std::string versionID, std::string manager, std::string id,
                std::vector<std::string> idLike = {}) {
  OSInfo info;
  info.Name = "linux";
  info.Distro = std::move(distro);
  info.Version = std::move(version);
  info.VersionID = std::move(versionID);
  info.Kernel = "5.15.0-91-generic";
  info.Arch = test::hostBuildArch();
  info.PackageManager = std::move(manager);
  info.ID = std::move(id);
  info.IDLike = std::move(idLike);
  return info;
}

// The detected record; a failure is reported and gives an empty record.
OSInfo detectOK(const std::vector<std::string>& paths) {
  auto info = Detect(paths);
  if (!info) {
    ADD_FAILURE() << "Detect failed: " << info.error().message();
    return {};
  }
  return *info;
}

struct OSReleaseCase {
  std::string label;
  std::string content;
  OSInfo want;
};

TEST_F(DetectTest, FromOSRelease) {
  // Traced: ID is the lower-cased ID, a dash and VERSION_ID, so V10 gives kylin-v10. CentOS keeps
  // only the major version (7.9.2009 gives centos-7), while AlmaLinux keeps 9.3. ID_LIKE is split
  // on spaces and tabs and lower-cased. A missing NAME takes PRETTY_NAME.
  const OSReleaseCase cases[] = {
      {"Ubuntu",
       "PRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
       "VERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\nID=ubuntu\nID_LIKE=debian\n",
       detected("Ubuntu", "22.04.3 LTS (Jammy Jellyfish)", "22.04", "apt", "ubuntu-22.04", {"debian"})},
      {"Kylin V10",
       "NAME=\"Kylin Linux Advanced Server\"\nVERSION=\"V10 (Sword)\"\nID=\"kylin\"\nVERSION_ID=\"V10\"\n"
       "PRETTY_NAME=\"Kylin Linux Advanced Server V10 (Sword)\"\n",
       detected("Kylin Linux Advanced Server", "V10 (Sword)", "V10", "unknown", "kylin-v10")},
      {"CentOS 7 takes dnf and the major version",
       "NAME=\"CentOS Linux\"\nVERSION=\"7 (Core)\"\nID=\"centos\"\nID_LIKE=\"rhel fedora\"\nVERSION_ID=\"7.9.2009\"\n",
       detected("CentOS Linux", "7 (Core)", "7.9.2009", "dnf", "centos-7", {"rhel", "fedora"})},
      {"AlmaLinux decided by a related name, ID in capitals",
       "ID=AlmaLinux\nID_LIKE=\"RHEL  centos\tFedora\"\nVERSION_ID=9.3\n",
       detected("", "9.3", "9.3", "dnf", "almalinux-9.3", {"rhel", "centos", "fedora"})},
      {"pretty name stands in for a missing NAME",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\nID_LIKE=Debian\n",
       detected("Debian GNU/Linux 12 (bookworm)", "12", "12", "apt", "debian-12", {"debian"})},
  };
  for (const OSReleaseCase& c : cases) {
    test::writeFile(etc, c.content);
    EXPECT_EQ(detectOK(paths), c.want) << c.label;
  }
}

// Kylin Desktop has apt, Kylin Linux Advanced Server dnf and yum: a Kylin
// system's package manager is the one on the search path, whatever its name
// or related names say.
TEST_F(DetectTest, KylinTakesItsPackageManagerFromTheSearchPath) {
  test::writeFile(etc, "NAME=\"Kylin Linux Advanced Server\"\nID=kylin\nID_LIKE=\"debian\"\nVERSION_ID=V10\n");
  struct Step {
    const char* adds;  // program put on the search path before the step
    const char* manager;
  };
  // Programs accumulate across steps. With yum alone the answer is yum, adding dnf gives dnf, and
  // adding apt gives apt, so apt is preferred over dnf, and dnf over yum.
  for (const Step& step : {Step{"", "unknown"}, Step{"yum", "yum"}, Step{"dnf", "dnf"}, Step{"apt", "apt"}}) {
    if (*step.adds) writeFakeProgram(bin, step.adds);
    EXPECT_EQ(detectOK(paths).PackageManager, step.manager) << "after adding " << step.adds;
  }
  fakeLSBRelease("Distributor ID:\tKylin\nRelease:\tV10\n");
  // With no os-release file left and apt gone, the record comes from lsb_release, and dnf, still
  // on the path, is taken.
  std::filesystem::remove(etc);
  std::filesystem::remove(bin + "/apt");
  EXPECT_EQ(detectOK(paths).PackageManager, "dnf") << "from lsb_release";
}

TEST_F(DetectTest, EmptyOSReleaseIsNoFailure) {
  test::writeFile(etc, "");
  fakeLSBRelease(ubuntuLSBReport);  // never asked: the empty file is the one used
  writeFakeProgram(bin, "yum");
  // Empty fields give an empty ID with no dash. yum, the only manager on the path, is still
  // reported.
  EXPECT_EQ(detectOK(paths), detected("", "", "", "yum", ""));
}

TEST_F(DetectTest, OverlongLineLeavesLaterKeysMissing) {
  // Keys before the 70000-character line are read and VERSION_ID after it is lost, so the ID is
  // ubuntu with no version part.
  test::writeFile(etc, "ID=ubuntu\nNAME=Ubuntu\n" + std::string(70000, '#') + "\nVERSION_ID=22.04\n");
  EXPECT_EQ(detectOK(paths), detected("Ubuntu", "", "", "apt", "ubuntu"));
}

TEST_F(DetectTest, FallsBackToLSBRelease) {
  // No os-release file exists at either path, so lsb_release is run. Release supplies both Version
  // and VersionID.
  fakeLSBRelease(ubuntuLSBReport);
  EXPECT_EQ(detectOK(paths), detected("Ubuntu", "22.04", "22.04", "apt", "ubuntu-22.04"));
}

TEST_F(DetectTest, LSBReportLinesAreTrimmedAndLaterLinesWin) {
  // Traced: the space before the colon, the surrounding blanks and the carriage return are
  // trimmed. The second Release line replaces the first, and the line without a colon is skipped.
  // CentOS gives dnf although only yum is on the path.
  fakeLSBRelease("Distributor ID :  CentOS \r\nRelease:\t7.4.1708\nRelease: 7.9.2009\nno colon here\n");
  writeFakeProgram(bin, "yum");
  EXPECT_EQ(detectOK(paths), detected("CentOS", "7.9.2009", "7.9.2009", "dnf", "centos-7"));
}

TEST_F(DetectTest, LSBReportWithoutTheKeysIsNoFailure) {
  fakeLSBRelease("LSB Version:\tcore-4.1\n");
  EXPECT_EQ(detectOK(paths), detected("", "", "", "unknown", ""));
}

TEST_F(DetectTest, KylinPrettyNameComesFromTheLSBDistributor) {
  // With no Release, the distributor Kylin V10 SP1 gives the ID kylin-v10sp1: lower-cased, with a
  // dash after the first word and the later spaces dropped.
  fakeLSBRelease("Distributor ID:\tKylin V10 SP1\n");
  EXPECT_EQ(detectOK(paths), detected("Kylin V10 SP1", "", "", "unknown", "kylin-v10sp1"));
}

// Neither os-release file exists and bin holds no lsb_release, so Detect fails, and its error
// carries no cause.
TEST_F(DetectTest, FailsWithoutOSReleaseOrLSBRelease) {
  auto info = Detect(paths);
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error().message(), "无法读取系统信息");
  EXPECT_EQ(info.error().cause(), nullptr);
}

TEST_F(DetectTest, FailsWhenLSBReleaseFails) {
  fakeLSBRelease(ubuntuLSBReport, 3);
  auto info = Detect(paths);
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error().message(), "无法读取系统信息");
}

TEST_F(DetectTest, FailedFallbackLeavesTheRecordUnchanged) {
  OSInfo info;
  info.Distro = "before";
  // No lsb_release is on the search path here, so the fallback fails, and it must leave Distro as
  // it was.
  ASSERT_FALSE(fallbackLSBRelease(info).has_value());
  EXPECT_EQ(info.Distro, "before");
}

struct KernelCase {
  std::string label;
  std::string unameBody;  // empty: no uname program
  std::string want;
};

TEST_F(DetectTest, KernelRelease) {
  // Output is trimmed of tabs and newlines, and stderr is ignored. A non-zero exit, a kill by
  // signal or a missing program all give unknown.
  const KernelCase cases[] = {
      {"output trimmed", "printf '\\t4.19.90-24.4.v2101.ky10.aarch64\\n\\n'", "4.19.90-24.4.v2101.ky10.aarch64"},
      {"stderr ignored", "echo warn >&2; echo 3.10.0-1160.el7.x86_64", "3.10.0-1160.el7.x86_64"},
      {"non-zero status", "echo 6.1.0; exit 1", "unknown"},
      {"killed by a signal", "kill -9 $$", "unknown"},
      {"no uname", "", "unknown"},
  };
  for (const KernelCase& c : cases) {
    // Removed first so that each case starts without the previous case's fake. An empty body
    // leaves no uname at all.
    std::remove((bin + "/uname").c_str());
    if (!c.unameBody.empty()) writeFakeProgram(bin, "uname", c.unameBody);
    EXPECT_EQ(getKernelVersion(), c.want) << c.label;
  }
}

TEST_F(DetectTest, MissingUnameIsNoFailure) {
  std::remove((bin + "/uname").c_str());
  test::writeFile(etc, "ID=debian\nVERSION_ID=12\n");
  auto info = Detect(paths);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Kernel, "unknown");
  EXPECT_EQ(info->ID, "debian-12");
}

// The architecture is the build's, not the machine's: a uname that claims
// another machine changes nothing.
TEST_F(DetectTest, ArchIsTheBuildsWhateverTheMachineReports) {
  // Both uname and arch claim mips64el, yet Arch must still equal the build's architecture.
  writeFakeProgram(bin, "uname", "echo mips64el");
  writeFakeProgram(bin, "arch", "echo mips64el");
  test::writeFile(etc, "ID=debian\n");
  auto info = Detect(paths);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Arch, test::hostBuildArch());
}

}  // namespace
}  // namespace tolvik::osdetect
