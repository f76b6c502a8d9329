// The example .deb package of examples/packages end to end: its .deb files
// are built here from examples/deb with dpkg-deb (nothing built is kept in
// the source tree), and tolvik installs the one for its own architecture with
// the real dpkg into a throw-away dpkg root (DPKG_ROOT), so the machine
// running the test is left unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include "install_fixture.h"
#include "support/package_files.h"

namespace tolvik::test {
namespace {

class ExampleDeb : public testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("dpkg") || !onPath("dpkg-deb")) GTEST_SKIP() << "needs dpkg and dpkg-deb";
    ASSERT_EQ(run("/bin/cp", {"-R", sourceDir() + "/examples/packages", packages()}).status, 0);
    const RunOutput built = run("/bin/sh", {sourceDir() + "/examples/build-debs.sh", packages()});
    ASSERT_EQ(built.status, 0) << built.err;
    makeDirs(admindir() + "/info");
    makeDirs(admindir() + "/updates");
    writeFile(admindir() + "/status", "");
  }

  std::string packages() const { return work / "packages"; }
  std::string folder() const { return packages() + "/debian-12/offline-hello"; }
  std::string dpkgRoot() const { return work / "dpkg-root"; }
  std::string admindir() const { return dpkgRoot() + "/var/lib/dpkg"; }

  // `tolvik install offline-hello` with dpkg working inside the throw-away root.
  RunOutput install(const std::vector<std::string>& extra = {}) const {
    RunOptions options;
    options.env.push_back("DPKG_ROOT=" + dpkgRoot());
    if (geteuid() != 0) options.env.push_back("DPKG_FORCE=not-root");
    std::vector<std::string> args = {"install", "offline-hello", "-p", packages(), "--os", "debian-12"};
    args.insert(args.end(), extra.begin(), extra.end());
    return tolvik(args, options);
  }

  static std::string hostArch() {
    std::string arch = run("/usr/bin/dpkg", {"--print-architecture"}).out;
    return arch.substr(0, arch.find('\n'));
  }

  TempDir work;
};

TEST_F(ExampleDeb, InstallsTheDebOfItsArchitectureAndIsSafeToRunTwice) {
  for (int round = 1; round <= 2; ++round) {
    const RunOutput r = install();
    EXPECT_EQ(withoutDurations(r.out),
              "\n🔍 当前系统: Debian (debian-12)\n\n"
              "📦 准备安装 1 个软件包: offline-hello\n\n"
              "  [1/1] 正在安装 offline-hello ...\n"
              "         ✓ offline-hello 安装成功 (Ns)\n\n" +
                  rule(45) +
                  "📊 安装汇总\n"
                  "  成功: 1  失败: 0  共: 1\n"
                  "\n  ✓ 全部安装完成！\n")
        << "round " << round;
    EXPECT_EQ(r.err, "") << "round " << round;
    EXPECT_EQ(r.status, 0) << "round " << round;
  }
  const RunOutput known =
      run("/usr/bin/dpkg-query",
          {"--admindir=" + admindir(), "-W", "-f", "${Package} ${Version} ${Architecture} ${Status}", "offline-hello"});
  EXPECT_EQ(known.out, "offline-hello 1.0-1 " + hostArch() + " install ok installed");
  EXPECT_EQ(run(dpkgRoot() + "/usr/bin/offline-hello", {}).out, "你好，离线世界！(offline-hello 1.0)\n");
}

TEST_F(ExampleDeb, FolderWithoutADebForThisArchitectureFailsAndSaysSo) {
  ASSERT_EQ(run("/bin/sh", {"-c", "rm \"$0\"/*_" + hostArch() + ".deb", folder()}).status, 0);
  const RunOutput r = install({"-v"});
  EXPECT_NE(r.out.find("         ✗ offline-hello 安装失败: exit status 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("no .deb for " + hostArch() + " in " + folder() + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(run("/bin/sh", {"-c", "test -e \"$0\"", dpkgRoot() + "/usr/bin/offline-hello"}).status == 0);
}

}  // namespace
}  // namespace tolvik::test
