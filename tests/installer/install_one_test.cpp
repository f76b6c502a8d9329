// installOne with real bash children, checking the Result that no command prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/style.h"
#include "installer/engine.h"
#include "support/harness.h"

namespace tolvik::installer {
namespace {

using Lines = std::vector<std::string>;

class InstallOneTest : public testing::Test {
 protected:
  // Styles are turned off so that error messages compare as plain text.
  void SetUp() override { base::setStylesEnabled(false); }

  // A package folder whose script and commands append their steps to a log.
  registry::Package makePackage(const std::string& script, Lines pre = {}, Lines post = {}) {
    // The script is written 0600, not executable, so the tests can see installOne change its mode.
    // LOG in EnvVars sends every step's record to steps.log.
    registry::Package pkg;
    pkg.Name = "demo";
    pkg.Version = "1.0";
    pkg.AbsDir = dir / "demo";
    pkg.AbsScript = pkg.AbsDir + "/install.sh";
    pkg.PreInstall = std::move(pre);
    pkg.PostInstall = std::move(post);
    pkg.EnvVars = {{"LOG", log()}};
    pkg.Available = true;
    test::writeFile(pkg.AbsScript, script, 0600);
    return pkg;
  }

  std::string log() const { return dir / "steps.log"; }
  std::string steps() const { return test::readFile(log()); }

  // Each call builds a fresh engine with the temporary directory as the packages root and the
  // default OSInfo, then installs one package.
  Result install(const registry::Package& pkg, bool dryRun = false) {
    // The temporary directory stands for the packages root, so that the script lies inside it.
    return NewEngine(dir.path(), false, dryRun, os).installOne(pkg);
  }

  test::TempDir dir;
  osdetect::OSInfo os;
};

// One step row: pre and post are the commands around the script; error is the expected message,
// with "" meaning success; steps is the log the run leaves.
struct StepCase {
  std::string title;
  Lines pre;
  std::string script;
  Lines post;
  std::string error;   // empty: success
  std::string output;  // Result.Output
  std::string steps;   // what ran, in order
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.title; }

class InstallSteps : public InstallOneTest, public testing::WithParamInterface<StepCase> {};

// Pre commands, the script and post commands run in that order and stop at the first failure. A
// pre failure is prefixed "前置命令失败", a post failure "后置命令失败", and a script failure stays bare. Only
// a failing script keeps its output.
TEST_P(InstallSteps, RunsUntilTheFirstFailure) {
  const StepCase& c = GetParam();
  Result result = install(makePackage(c.script, c.pre, c.post));
  EXPECT_EQ(result.Name, "demo");
  EXPECT_EQ(result.Success, c.error.empty());
  EXPECT_EQ(result.Err ? result.Err->message() : "", c.error);
  EXPECT_EQ(result.Output, c.output);
  EXPECT_EQ(steps(), c.steps);
  EXPECT_GT(result.Duration, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallSteps,
    testing::Values(
        StepCase{"all_steps_succeed",
                 {"echo pre1 >> \"$LOG\"", "echo pre2 >> \"$LOG\""},
                 "echo script >> \"$LOG\"; echo out; echo err >&2; echo out2",
                 {"echo post >> \"$LOG\""},
                 "",
                 "",  // a success keeps none of the output
                 "pre1\npre2\nscript\npost\n"},
        StepCase{"pre_install_failure_stops_everything",
                 {"echo pre1 >> \"$LOG\"", "exit 4", "echo pre3 >> \"$LOG\""},
                 "echo script >> \"$LOG\"",
                 {"echo post >> \"$LOG\""},
                 "前置命令失败: 命令 [exit 4] 执行失败: exit status 4",
                 "",
                 "pre1\n"},
        StepCase{"script_failure_keeps_its_output_and_stops_post_install",
                 {"echo pre1 >> \"$LOG\""},
                 "echo script >> \"$LOG\"; echo oops >&2; exit 3",
                 {"echo post >> \"$LOG\""},
                 "exit status 3",
                 "oops\n",
                 "pre1\nscript\n"},
        StepCase{"post_install_failure_drops_the_output",
                 {},
                 "echo script >> \"$LOG\"; echo fine",
                 {"echo post1 >> \"$LOG\"", "false", "echo post3 >> \"$LOG\""},
                 "后置命令失败: 命令 [false] 执行失败: exit status 1",
                 "",
                 "script\npost1\n"},
        StepCase{"script_ended_by_a_signal",
                 {},
                 "echo script >> \"$LOG\"; kill -KILL $$",
                 {"echo post >> \"$LOG\""},
                 "signal: killed",
                 "",
                 "script\n"}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.title; });
// clang-format on

TEST_F(InstallOneTest, UnavailablePackageRunsNothingAndTakesNoTime) {
  // An unavailable package runs no step. Duration stays 0, and the error names AbsDir.
  registry::Package pkg = makePackage("echo script >> \"$LOG\"", {"echo pre >> \"$LOG\""});
  pkg.Available = false;
  Result result = install(pkg);
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Duration, 0);
  EXPECT_EQ(result.Err->message(), "安装包目录或脚本不存在: " + pkg.AbsDir);
  EXPECT_EQ(steps(), "");
}

// The script checks the execute bit on itself through $0, so it logs "executable" only if the mode
// was changed before it ran. The mode afterwards is 0755.
TEST_F(InstallOneTest, ScriptIsMadeExecutableBeforeItRuns) {
  registry::Package pkg = makePackage("test -x \"$0\" && echo executable >> \"$LOG\"");
  ASSERT_TRUE(install(pkg).Success);
  struct stat st {};
  ASSERT_EQ(stat(pkg.AbsScript.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(steps(), "executable\n");
}

// Even with a failing post command, a dry run succeeds with no error, runs no step, and leaves the
// script at 0600.
TEST_F(InstallOneTest, DryRunRunsNothingAndLeavesTheModeAlone) {
  registry::Package pkg = makePackage("echo script >> \"$LOG\"", {"echo pre >> \"$LOG\""}, {"false"});
  Result result = install(pkg, true);
  EXPECT_TRUE(result.Success);
  EXPECT_FALSE(result.Err);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(steps(), "");
  struct stat st {};
  ASSERT_EQ(stat(pkg.AbsScript.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A NUL inside an environment value stops the child from starting, so not even the script logs a
// step.
TEST_F(InstallOneTest, EnvironmentValueWithNulCannotStartTheChild) {
  registry::Package pkg = makePackage("echo script >> \"$LOG\"");
  pkg.EnvVars["BAD"] = std::string("a\0b", 3);
  Result result = install(pkg);
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Err->message(), "exec: environment variable contains NUL");
  EXPECT_EQ(steps(), "");
}

}  // namespace
}  // namespace tolvik::installer
