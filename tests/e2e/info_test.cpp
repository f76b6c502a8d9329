// `tolvik info` end to end: the details block, lookup by case and substring,
// and the not-found failure.
#include "list_fixture.h"

namespace tolvik::test {
namespace {

class Info : public ReportFixture {
 protected:
  void SetUp() override {
    // The app manifest also sets pre_install, author and env_vars, but the exact match below shows
    // that the details block prints only seven lines and leaves these three fields out.
    addPackage("app",
               "name: app\nversion: 1.10\ndescription: 应用\ninstall_dir: /opt/app\n"
               "script_path: bin/setup.sh\ndependencies: [jdk, maven]\n"
               "post_install:\n  - systemctl enable app\n  - echo done\n"
               "pre_install: [echo pre]\nauthor: ops\nenv_vars: {A: b}\n",
               false);
    // This manifest has no name line and no install fields, so the second test shows the name
    // lowercased from the folder and the defaults: an empty directory, install.sh, [] and [].
    addPackage("OpenJDK", "version: 17.0.2\ndescription: Java 运行环境\n");
  }

  // Builds the expected stdout: a blank line, the header with the name as typed, a 41-wide rule,
  // the field lines, then the closing rule.
  static std::string details(const std::string& requested, const std::string& lines) {
    return "\n📋 软件包详情: " + requested + "\n" + rule(41) + lines + rule(41);
  }
};

TEST_F(Info, ShowsDetailsOfMissingPackageByCapitals) {
  // "APP" finds folder app with case ignored, and the header echoes the capitals as typed.
  RunOutput r = report({"info", "APP"});
  EXPECT_EQ(r.out, details("APP",
                           "  名称:       app\n"
                           "  版本:       1.10\n"
                           "  描述:       应用\n"
                           "  安装目录:   /opt/app\n"
                           "  安装脚本:   bin/setup.sh\n"
                           "  依赖包:     [jdk maven]\n"
                           "  安装后操作: [systemctl enable app echo done]\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Info, SubstringFindsPackageAndDefaultsShow) {
  // "jdk" is not a whole name, so the substring match picks openjdk, and the header notes which
  // package is shown.
  RunOutput r = report({"info", "jdk"});
  EXPECT_EQ(r.out, details("jdk (没有同名软件包, 显示的是 openjdk)",
                           "  名称:       openjdk\n"
                           "  版本:       17.0.2\n"
                           "  描述:       Java 运行环境\n"
                           "  安装目录:   \n"
                           "  安装脚本:   install.sh\n"
                           "  依赖包:     []\n"
                           "  安装后操作: []\n"));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Info, StyledHeaderAndName) {
  // "OpenJDK" matches by name with case ignored, so no note is added; bold wraps the header and
  // cyan wraps only the name value.
  RunOutput r = report({"info", "OpenJDK"}, "ubuntu-22.04", styledTerminal());
  const std::string e = ESC;
  EXPECT_TRUE(r.out.starts_with(e + "[1m\n📋 软件包详情: OpenJDK\n" + e + "[0m" + rule(41) + "  名称:       " + e +
                                "[36mopenjdk" + e + "[0m\n  版本:       17.0.2\n"))
      << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Info, UnknownNameFailsWithNameAsTyped) {
  RunOutput r = report({"info", "PostgreSQL"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, errorReport("未找到软件包 [PostgreSQL]: 软件包 [PostgreSQL] 不存在"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Info, EmptyRegistryFindsNothing) {
  // The second argument selects a different OS directory, where nothing was added, so even app is
  // missing.
  RunOutput r = report({"info", "app"}, "debian-11");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, errorReport("未找到软件包 [app]: 软件包 [app] 不存在"));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace tolvik::test
