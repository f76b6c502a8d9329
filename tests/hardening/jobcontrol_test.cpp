// Job control as a shell does it: Ctrl-Z suspends the whole run and `fg`
// resumes it, a step stopped where nobody can continue it is ended rather
// than waited on forever, every Ctrl-C typed stops the run whatever the
// script does with it, and a step outlives tolvik's sudden death.
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "hardening/fixture.h"
#include "hardening/jobs.h"
#include "hardening/session.h"

namespace tolvik::test {
namespace {

std::vector<std::string> installArgs(const PackagesRoot& root, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"install"};
  args.insert(args.end(), names.begin(), names.end());
  args.insert(args.end(), {"-p", root.path(), "--os", osID});
  return args;
}

// The install command line, quoted for bash, with its output sent to files in the root.
std::string shellCommand(const PackagesRoot& root, const std::vector<std::string>& names) {
  std::string line = "'" + tolvikBinary() + "'";
  for (const auto& arg : installArgs(root, names)) line += " '" + arg + "'";
  return line + " > '" + root.path() + "/out' 2> '" + root.path() + "/err'";
}

// An interactive bash on a pseudo-terminal: a job-control shell as an
// operator has, driven by what the test types.
SessionOptions interactiveShell() {
  SessionOptions options;
  options.terminal = true;
  options.env.push_back("PS1=$ ");
  return options;
}

const std::vector<std::string> shellArgs = {"--norc", "--noprofile", "--noediting", "-i"};

// Shell words that keep the last command's status in ROOT/rc. The file is
// renamed into place, so the test never reads it created but not yet written.
std::string keepStatus(const PackagesRoot& root) {
  return "echo $? > '" + root.path() + "/rc.part'; mv '" + root.path() + "/rc.part' '" + root.path() + "/rc'\n";
}

std::string failureWithTail(int position, int total, const std::string& name, const std::string& error,
                            const std::string& tail) {
  std::string failed = installFailure(position, total, name, error);
  failed.insert(failed.size() - 1, "           " + tail + "\n");
  return failed;
}

TEST(JobControl, CtrlZStopsTheRunWithItsStepAndFgResumesBoth) {
  PackagesRoot root;
  root.addPackage("a-step", "", announcePid(root) + waitForGo(root));
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  Session shell("/bin/bash", shellArgs, interactiveShell());
  shell.type(shellCommand(root, {"a-step", "b-later"}) + "\n");
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));
  const pid_t step = pidIn(root.path() + "/pid");
  const pid_t run = parentOf(step);

  shell.type("\x1a");  // Ctrl-Z
  EXPECT_TRUE(waitForState(step, 'T'));
  EXPECT_TRUE(waitForState(run, 'T'));
  writeFile(root.path() + "/go", "");
  shell.type("fg > /dev/null; " + keepStatus(root));
  ASSERT_TRUE(waitForFile(root.path() + "/rc"));

  EXPECT_EQ(readFile(root.path() + "/rc"), "0\n");
  EXPECT_EQ(withoutDurations(readFile(root.path() + "/out")), systemLine() + installHeader({"a-step", "b-later"}) +
                                                                  installSuccess(1, 2, "a-step") +
                                                                  installSuccess(2, 2, "b-later") + summary(2, {}));
  EXPECT_EQ(readFile(root.path() + "/err"), "");
  shell.type("exit\n");
  EXPECT_EQ(shell.finish(), 0);
}

TEST(JobControl, SigtermToAStoppedRunEndsItWithItsSummary) {
  PackagesRoot root;
  root.addPackage("a-step", "",
                  "exec 2> /dev/null\ntrap 'echo cleaning up; exit 143' TERM\n" + announcePid(root) +
                      "while :; do sleep 0.2; done\n");
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  // The job is a small bash that keeps tolvik's status itself: the shell's
  // `fg` may find the job already ended by the time it runs, and then says
  // nothing of its status. Its trap only defers SIGTERM until tolvik is done.
  writeFile(root.path() + "/job.sh", "trap : TERM\n\"$@\"\n" + keepStatus(root));
  Session shell("/bin/bash", shellArgs, interactiveShell());
  shell.type("bash '" + root.path() + "/job.sh' " + shellCommand(root, {"a-step", "b-later"}) + "\n");
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));
  const pid_t step = pidIn(root.path() + "/pid");
  const pid_t run = parentOf(step);
  shell.type("\x1a");
  ASSERT_TRUE(waitForState(run, 'T'));
  ASSERT_TRUE(waitForState(step, 'T'));

  // The shell sends a stopped job SIGTERM, then SIGCONT.
  shell.type("kill -TERM %1; fg > /dev/null 2>&1\n");
  ASSERT_TRUE(waitForFile(root.path() + "/rc"));

  EXPECT_EQ(readFile(root.path() + "/rc"), "143\n");
  EXPECT_EQ(withoutDurations(readFile(root.path() + "/out")),
            systemLine() + installHeader({"a-step", "b-later"}) +
                failureWithTail(1, 2, "a-step", "exit status 143", "cleaning up") +
                summary(0, {"a-step: exit status 143"}) + "\n  ⚠ 安装被中断 (SIGTERM)，未开始: b-later\n");
  EXPECT_EQ(readFile(root.path() + "/err"), errorReport("安装被中断 (SIGTERM)"));
  EXPECT_FALSE(waitForFile(root.path() + "/b-ran", 0));
  shell.type("exit\n");
  shell.finish();
}

TEST(JobControl, ABackgroundRunWhoseScriptReadsTheTerminalFailsThatPackageAndGoesOn) {
  PackagesRoot root;
  root.addPackage("a-asks", "", "echo asking\nread answer < /dev/tty\necho \"got $answer\"\n");
  root.addPackage("b-later", "", "exit 0\n");
  Session shell("/bin/bash", shellArgs, interactiveShell());

  shell.type(shellCommand(root, {"a-asks", "b-later"}) + " & wait $!; " + keepStatus(root));
  ASSERT_TRUE(waitForFile(root.path() + "/rc"));

  const std::string reason = "步骤被 SIGTTIN 停止: 脚本试图在后台使用终端, 已终止";
  EXPECT_EQ(readFile(root.path() + "/rc"), "1\n");
  EXPECT_EQ(withoutDurations(readFile(root.path() + "/out")),
            systemLine() + installHeader({"a-asks", "b-later"}) + failureWithTail(1, 2, "a-asks", reason, "asking") +
                installSuccess(2, 2, "b-later") + summary(1, {"a-asks: " + reason}));
  EXPECT_EQ(readFile(root.path() + "/err"), errorReport("1 个软件包安装失败"));
  shell.type("exit\n");
  shell.finish();
}

TEST(JobControl, AStepThatStopsItselfWithoutATerminalIsEnded) {
  PackagesRoot root;
  root.addPackage("a-stops", "", "echo before\nkill -STOP $$\necho after\n");
  root.addPackage("b-later", "", "exit 0\n");

  const RunOutput result = tolvikOn(root, {"install", "a-stops", "b-later"});

  const std::string reason = "步骤被 SIGSTOP 停止, 无人能让它继续, 已终止";
  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"a-stops", "b-later"}) +
                                              failureWithTail(1, 2, "a-stops", reason, "before") +
                                              installSuccess(2, 2, "b-later") + summary(1, {"a-stops: " + reason}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

// The common clean-up idiom: the trap ends the script with status 1, which
// alone would read as an ordinary failure. The run still stops.
TEST(JobControl, CtrlCStopsTheRunWhenTheScriptTrapsItAndExitsOne) {
  PackagesRoot root;
  root.addPackage("a-step", "",
                  "exec 2> /dev/null\ntrap 'echo cleaning up; exit 1' INT TERM\n" + announcePid(root) +
                      "while :; do sleep 0.2; done\n");
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  SessionOptions options;
  options.terminal = true;
  std::vector<std::string> args = installArgs(root, {"a-step", "b-later"});
  args.insert(args.end(), {"--report", root.path() + "/report.json"});
  Session run(tolvikBinary(), args, options);
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  run.type("\x03");
  const int status = run.finish();

  EXPECT_EQ(status, 130);
  EXPECT_EQ(withoutDurations(run.out()), systemLine() + installHeader({"a-step", "b-later"}) +
                                             failureWithTail(1, 2, "a-step", "exit status 1", "cleaning up") +
                                             summary(0, {"a-step: exit status 1"}) +
                                             "\n  ⚠ 安装被中断 (SIGINT)，未开始: b-later\n");
  EXPECT_EQ(run.err(), errorReport("安装被中断 (SIGINT)"));
  EXPECT_NE(readFile(root.path() + "/report.json").find("\"interrupted\": true"), std::string::npos);
  EXPECT_FALSE(waitForFile(root.path() + "/b-ran", 0));
}

// What a shell gives a `cmd &` job without job control: SIGINT ignored. The
// run keeps ignoring it, and so do its steps.
TEST(JobControl, AnInterruptIgnoredAtStartStaysIgnoredForTheRunAndItsSteps) {
  PackagesRoot root;
  root.addPackage("a-step", "", "kill -INT $$\n" + announcePid(root) + waitForGo(root));
  root.addPackage("b-later", "", "exit 0\n");
  std::vector<std::string> args = {"ignore", std::to_string(SIGINT), "--", tolvikBinary()};
  for (const auto& arg : installArgs(root, {"a-step", "b-later"})) args.push_back(arg);
  Session run(sigstateExec(), args);
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  kill(run.pid(), SIGINT);
  writeFile(root.path() + "/go", "");
  const int status = run.finish();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(withoutDurations(run.out()), systemLine() + installHeader({"a-step", "b-later"}) +
                                             installSuccess(1, 2, "a-step") + installSuccess(2, 2, "b-later") +
                                             summary(2, {}));
}

// tolvik killed outright while its step runs: the step's later output has
// nowhere to go, yet the step runs to its end rather than dying of SIGPIPE.
TEST(JobControl, AStepRunsToItsEndWhenTolvikIsKilled) {
  PackagesRoot root;
  root.addPackage("a-step", "",
                  announcePid(root) + waitForGo(root) + "for i in $(seq 20000); do echo \"line $i\"; done\ntouch \"" +
                      root.path() + "/finished\"\n");
  Session run(tolvikBinary(), installArgs(root, {"a-step"}));
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  kill(run.pid(), SIGKILL);
  EXPECT_EQ(run.finish(), 128 + SIGKILL);
  writeFile(root.path() + "/go", "");

  EXPECT_TRUE(waitForFile(root.path() + "/finished"));
}

// As PID 1 tolvik is the parent of every orphan: thirty background children
// left by one step, and a daemon that a later step waits to see go.
TEST(JobControl, AsPidOneOrphansAreReapedAndADaemonsEndIsSeen) {
  if (!canMakePidNamespace()) GTEST_SKIP() << "needs root and PID namespaces";
  PackagesRoot root;
  root.addPackage("a-leaves", "",
                  "for i in $(seq 30); do sleep 1 > /dev/null 2>&1 & done\n"
                  "setsid sleep 3 > /dev/null 2>&1 &\necho $! > \"" +
                      root.path() + "/daemon\"\n");
  root.addPackage("b-waits", "",
                  "d=$(cat \"" + root.path() +
                      "/daemon\")\n"
                      "for i in $(seq 300); do kill -0 \"$d\" 2> /dev/null || break; sleep 0.1; done\n"
                      "if kill -0 \"$d\" 2> /dev/null; then echo 'daemon still there'; exit 1; fi\n"
                      "zombies=$(cat /proc/[0-9]*/stat 2> /dev/null | grep -c ') Z ')\n"
                      "if [ \"$zombies\" != 0 ]; then echo \"$zombies zombies\"; exit 1; fi\n");
  std::vector<std::string> args = {"--pid", "--fork", "--mount-proc", "--kill-child", tolvikBinary()};
  for (const auto& arg : installArgs(root, {"a-leaves", "b-waits"})) args.push_back(arg);

  const RunOutput result = run("/usr/bin/unshare", args);

  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"a-leaves", "b-waits"}) +
                                              installSuccess(1, 2, "a-leaves") + installSuccess(2, 2, "b-waits") +
                                              summary(2, {}));
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tolvik::test
