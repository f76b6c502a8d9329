// `tolvik install` end to end: choosing the names, the order, progress,
// outcome and summary lines, and the exit status.
#include "install_fixture.h"

namespace tolvik::test {
namespace {

using InstallBatch = InstallFixture;

// The vim script exits 1, so its reason appears in its outcome line and again in the failure list,
// while jdk still counts as a success.
TEST_F(InstallBatch, TwoPackagesSecondFailing) {
  addPackage("jdk", "name: jdk\n", "echo jdk >> \"$LOG\"\n");
  addPackage("vim", "name: vim\n", "echo vim >> \"$LOG\"\nexit 1\n");
  RunOutput r = install({"jdk", "vim"}, logged());
  // withoutDurations turns the elapsed seconds into N so the whole output can be compared exactly.
  EXPECT_EQ(withoutDurations(r.out), systemLine +
                                         "📦 准备安装 2 个软件包: jdk, vim\n\n"
                                         "  [1/2] 正在安装 jdk ...\n"
                                         "         ✓ jdk 安装成功 (Ns)\n\n"
                                         "  [2/2] 正在安装 vim ...\n"
                                         "         ✗ vim 安装失败: exit status 1\n\n" +
                                         rule(45) +
                                         "📊 安装汇总\n"
                                         "  成功: 1  失败: 1  共: 2\n"
                                         "\n  失败列表:\n"
                                         "    - vim: exit status 1\n");
  EXPECT_EQ(r.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(r.status, 1);
  // The log shows that both scripts ran, in the order the names were given.
  EXPECT_EQ(steps(), "jdk\nvim\n");
}

// Trace: B comes first, d pulls in C as c, then e, then b; a's dependencies c and d are already
// placed, so a is last. That gives 5 packages, not the 7 names mentioned.
TEST_F(InstallBatch, DependenciesComeFirstAndAllSucceed) {
  addPackage("a", "dependencies: [c, d]\n", "echo a >> \"$LOG\"\n");
  addPackage("b", "dependencies: [d, e]\n", "echo b >> \"$LOG\"\n");
  addPackage("c", "", "echo c >> \"$LOG\"\n");
  addPackage("d", "dependencies: [C]\n", "echo d >> \"$LOG\"\n");
  addPackage("e", "", "echo e >> \"$LOG\"\n");
  // The capital B resolves to b and prints in lowercase.
  RunOutput r = install({"B", "a"}, logged());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(steps(), "c\nd\ne\nb\na\n");
  const std::string out = withoutDurations(r.out);
  EXPECT_TRUE(out.starts_with(systemLine + "📦 准备安装 5 个软件包: c, d, e, b, a\n\n  [1/5] 正在安装 c ...\n")) << out;
  EXPECT_TRUE(out.ends_with(rule(45) + "📊 安装汇总\n  成功: 5  失败: 0  共: 5\n\n  ✓ 全部安装完成！\n")) << out;
}

// Nothing runs in a dry run; the commands before the script and the script
// are listed, those after it are not.
TEST_F(InstallBatch, DryRunListsInOrderAndRunsNothing) {
  // Running exit 9 would fail app, so the success lines prove that nothing executes; post_install
  // is not in the dry-run listing.
  addPackage("app",
             "dependencies: [lib]\npre_install:\n  - echo pre1 >> \"$LOG\"\n  - exit 9\npost_install: [echo post]\n",
             "echo app >> \"$LOG\"\n");
  addPackage("lib", "", "echo lib >> \"$LOG\"\n");
  RunOutput r = install({"app", "--dry-run"}, logged());
  EXPECT_EQ(withoutDurations(r.out), systemLine +
                                         "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n"
                                         "📦 准备安装 2 个软件包: lib, app\n\n"
                                         "  [1/2] 正在安装 lib ...\n"
                                         "    [dry-run] 将执行: bash " +
                                         script("lib") +
                                         "\n"
                                         "         ✓ lib 安装成功 (Ns)\n\n"
                                         "  [2/2] 正在安装 app ...\n"
                                         "    [dry-run] pre_install: echo pre1 >> \"$LOG\"\n"
                                         "    [dry-run] pre_install: exit 9\n"
                                         "    [dry-run] 将执行: bash " +
                                         script("app") +
                                         "\n"
                                         "         ✓ app 安装成功 (Ns)\n\n" +
                                         rule(45) +
                                         "📊 安装汇总\n"
                                         "  成功: 2  失败: 0  共: 2\n"
                                         "\n  ✓ 全部安装完成！\n");
  EXPECT_EQ(r.status, 0);
  // An empty log means that no pre_install command and no script ran.
  EXPECT_EQ(steps(), "");
}

TEST_F(InstallBatch, AllInstallsEveryAvailablePackageInNameOrderIgnoringWords) {
  addPackage("alpha", "", nullptr);
  addPackage("beta", "dependencies: [gamma]\n", "echo beta >> \"$LOG\"\n");
  addPackage("gamma", "", "echo gamma >> \"$LOG\"\n");
  // With --all the words nosuch and alpha are ignored; alpha has no script, so it is left out, and
  // gamma moves ahead of beta as its dependency.
  RunOutput r = install({"--all", "nosuch", "alpha"}, logged());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(steps(), "gamma\nbeta\n");
  EXPECT_TRUE(r.out.starts_with(systemLine + "📦 准备安装 2 个软件包: gamma, beta\n\n")) << r.out;
}

TEST_F(InstallBatch, AllWithNothingAvailableSaysSo) {
  addPackage("alpha", "", nullptr);
  // Both cases must print the same line and exit 0: a root whose only package lacks a script, and
  // a root with no OS directory.
  for (const bool emptyRoot : {false, true}) {
    TempDir other;
    RunOutput r = emptyRoot ? tolvik({"install", "--all", "-p", other.path(), "--os", fixtureOS}) : install({"--all"});
    EXPECT_EQ(r.out, systemLine + "没有可安装的软件包\n") << "empty root: " << emptyRoot;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// With no names, install prints the system line and then the package table, and it installs
// nothing.
TEST_F(InstallBatch, NoNamesShowsTheSystemLineThenTheList) {
  addPackage("jdk", "version: 17.0.2\ndescription: Java 运行环境\n");
  // The version 9.0 is quoted so the manifest keeps it as text; vim has no script, so its status
  // is ✗ 缺失.
  addPackage("vim", "version: '9.0'\ndescription: 文本编辑器\n", nullptr);
  RunOutput r = install({});
  std::string line;
  for (int i = 0; i < 53; ++i) line += "─";
  EXPECT_EQ(r.out, systemLine + "\n📦 可用软件包 [ubuntu-22.04]\n" + line + "\n" +
                       "  名称                   版本           状态         描述\n" + line + "\n" +
                       "  jdk                  17.0.2       ✓ 就绪             Java 运行环境\n"
                       "  vim                  9.0          ✗ 缺失             文本编辑器\n" +
                       line + "\n  共 2 个软件包\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Resolution failures end the run before anything is installed or printed
// by the engine.
TEST_F(InstallBatch, ResolutionFailuresInstallNothing) {
  // This covers three resolution failures: an unknown name, an unknown dependency, and a ping/pong
  // cycle closed through PING in capitals.
  addPackage("jdk", "", "echo jdk >> \"$LOG\"\n");
  addPackage("app", "dependencies: [jdk, Missing-Lib]\n", "echo app >> \"$LOG\"\n");
  addPackage("ping", "dependencies: [pong]\n", "echo ping >> \"$LOG\"\n");
  addPackage("pong", "dependencies: [PING]\n", "echo pong >> \"$LOG\"\n");
  struct Case {
    std::vector<std::string> names;
    std::string message;
  };
  // Each message shows the name lowercased, and jdk, although listed first, is never installed
  // because the whole list resolves first.
  for (const Case& c :
       {Case{{"jdk", "NoSuch"}, "软件包 [nosuch] 不存在"}, Case{{"jdk", "app"}, "软件包 [missing-lib] 不存在"},
        Case{{"jdk", "Pong"}, "检测到循环依赖: pong"}}) {
    RunOutput r = install(c.names, logged());
    EXPECT_EQ(r.out, systemLine);
    EXPECT_EQ(r.err, errorReport(c.message));
    EXPECT_EQ(r.status, 1);
  }
  // An empty log after all three cases confirms that no script or command ran.
  EXPECT_EQ(steps(), "");
}

TEST_F(InstallBatch, NoDirectoryForTheSystemFailsOnTheFirstName) {
  TempDir empty;
  // The kylin-v10 system line still prints, but the empty root has no directory for it, so the
  // first name fails as not found.
  RunOutput r = tolvik({"install", "vim", "-p", empty.path(), "--os", "kylin-v10"});
  EXPECT_EQ(r.out, "\n🔍 当前系统: Kylin (kylin-v10)\n\n");
  EXPECT_EQ(r.err, errorReport("软件包 [vim] 不存在"));
  EXPECT_EQ(r.status, 1);
}

// A failed package never stops the batch: a package whose dependency
// failed is still attempted, and every failure is listed.
TEST_F(InstallBatch, FailuresAreCountedAndTheBatchGoesOn) {
  // The false in the second pre_install command fails base, so pre3 and base's own script never
  // run.
  addPackage("base", "pre_install:\n  - echo pre1 >> \"$LOG\"\n  - false\n  - echo pre3 >> \"$LOG\"\n",
             "echo base >> \"$LOG\"\n");
  addPackage("gone", "", nullptr);
  // top is still attempted even though both of its dependencies failed.
  addPackage("top", "dependencies: [base, gone]\n", "echo top >> \"$LOG\"\nexit 2\n");
  RunOutput r = install({"top"}, logged());
  // gone has no install.sh, so its reason names the package directory.
  const std::string missing = "安装包目录或脚本不存在: " + packageDir("gone");
  EXPECT_EQ(withoutDurations(r.out),
            systemLine +
                "📦 准备安装 3 个软件包: base, gone, top\n\n"
                "  [1/3] 正在安装 base ...\n"
                "         ✗ base 安装失败: 前置命令失败: 命令 [false] 执行失败: exit status 1\n\n"
                "  [2/3] 正在安装 gone ...\n"
                "         ✗ gone 安装失败: " +
                missing +
                "\n\n"
                "  [3/3] 正在安装 top ...\n"
                "         ✗ top 安装失败: exit status 2\n\n" +
                rule(45) +
                "📊 安装汇总\n"
                "  成功: 0  失败: 3  共: 3\n"
                "\n  失败列表:\n"
                "    - base: 前置命令失败: 命令 [false] 执行失败: exit status 1\n"
                "    - gone: " +
                missing +
                "\n"
                "    - top: exit status 2\n");
  EXPECT_EQ(r.err, errorReport("3 个软件包安装失败"));
  EXPECT_EQ(r.status, 1);
  // pre1 comes from base's first command and top from top's script; gone logs nothing.
  EXPECT_EQ(steps(), "pre1\ntop\n");
}

// Quoting true keeps the YAML value as a string command rather than a boolean.
TEST_F(InstallBatch, StyledOnATerminal) {
  addPackage("ok", "pre_install: [\"true\"]\n");
  addPackage("gone", "", nullptr);
  RunOptions options;
  options.terminal = true;
  // Setting options.env replaces the whole environment, so no LOG is passed here.
  options.env = {"PATH=/usr/bin:/bin", "TERM=xterm", "HOME=/tmp", "LANG=C.UTF-8"};
  RunOutput r = install({"ok", "gone", "--dry-run"}, options);
  const std::string missing = "安装包目录或脚本不存在: " + packageDir("gone");
  // This pins the colour codes: cyan for the system line, yellow for dry-run lines, bold headers
  // and names, green for success, red for failure, and coloured counts.
  EXPECT_EQ(withoutDurations(r.out), "\x1b[36m" + systemLine +
                                         "\x1b[0m"
                                         "\x1b[33m⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\x1b[0m\n"
                                         "\x1b[1m📦 准备安装 2 个软件包: ok, gone\n\n\x1b[0m"
                                         "  [1/2] 正在安装 \x1b[1mok\x1b[22m ...\n"
                                         "\x1b[33m    [dry-run] pre_install: true\n\x1b[0m"
                                         "\x1b[33m    [dry-run] 将执行: bash " +
                                         script("ok") +
                                         "\n\x1b[0m"
                                         "\x1b[32m         ✓ ok 安装成功 (Ns)\n\n\x1b[0m"
                                         "  [2/2] 正在安装 \x1b[1mgone\x1b[22m ...\n"
                                         "\x1b[31m         ✗ gone 安装失败: " +
                                         missing + "\n\n\x1b[0m" + rule(45) +
                                         "\x1b[1m📊 安装汇总\x1b[22m\n"
                                         "  成功: \x1b[32m1\x1b[0m  失败: \x1b[31m1\x1b[0m  共: 2\n"
                                         "\x1b[31m\n  失败列表:\x1b[0m\n"
                                         "    - gone: " +
                                         missing + "\n");
  EXPECT_EQ(r.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace tolvik::test
