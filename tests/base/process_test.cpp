/*
 * Tests runProcess, which starts a program described by a ProcessRequest and returns a
 * ProcessResult. The result's error describes a failed start or an unsuccessful end, and its
 * output holds the captured streams. Most cases run a bash -c line built by bashRequest and
 * compare the error text or output with fixed strings. Others read /proc from inside the child to
 * see its signal state, process group and open descriptors. The LookPath fixture changes PATH and
 * the working directory in SetUp and restores both in TearDown, so every lookup case sees the same
 * temporary tree.
 */
#include "base/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "base/environment.h"
#include "base/fs.h"
#include "base/lookpath.h"
#include "stdout_capture.h"
#include "support/harness.h"

namespace tolvik::base {
namespace {

// Both streams default to Capture, so a case sees everything the shell printed. The whole command
// line is one argument after -c, so bash parses it, not runProcess.
ProcessRequest bashRequest(const std::string& commandLine, Output out = Output::Capture, Output err = Output::Capture) {
  ProcessRequest request;
  request.program = "bash";
  request.args = {"-c", commandLine};
  request.stdoutMode = out;
  request.stderrMode = err;
  return request;
}

std::string errorText(const ProcessResult& result) { return result.error ? result.error->message() : "<none>"; }

TEST(Process, ReportsHowTheChildEnded) {
  // "kill ... $$" makes the shell kill itself, so it ends by that signal rather than by an exit
  // status. The SEGV case sets ulimit -c 0 first so no core image is written and the text has no
  // "(core dumped)" suffix.
  const std::pair<std::string, std::string> cases[] = {
      {"exit 0", "<none>"},
      {"true", "<none>"},
      {"exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"kill -KILL $$", "signal: killed"},
      {"kill -TERM $$", "signal: terminated"},
      {"kill -INT $$", "signal: interrupt"},
      {"ulimit -c 0; kill -SEGV $$", "signal: segmentation fault"},
      {"kill -USR1 $$", "signal: user defined signal 1"},
      {"kill -HUP $$", "signal: hangup"},
      {"kill -40 $$", "signal: signal 40"},  // a real-time signal has no description
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(errorText(runProcess(bashRequest(line))), expected) << line;
}

TEST(Process, ReportsACoreImage) {
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  // The shell can raise its soft core limit only up to the hard limit, so a hard limit of zero
  // means no core image can be written.
  if (limit.rlim_max == 0) GTEST_SKIP() << "core images are not allowed here";
  test::TempDir dir;  // a core file written to the working directory goes away with it
  auto request =
      bashRequest("ulimit -c unlimited 2>/dev/null || ulimit -c " + std::to_string(limit.rlim_max) + "; kill -SEGV $$");
  request.dir = dir.path();
  const std::string text = errorText(runProcess(request));
  // Whether a core image is written is the system's choice (core_pattern).
  if (text == "signal: segmentation fault") GTEST_SKIP() << "the system wrote no core image";
  EXPECT_EQ(text, "signal: segmentation fault (core dumped)");
}

TEST(Process, RoutesOutput) {
  const char* script = "echo one; echo two >&2; printf three; echo four >&2";
  struct RouteCase {
    Output out, err;
    std::string captured;
  };
  // A discarded stream is simply absent from output. When both streams are captured they share one
  // buffer, so "three", which has no newline, runs straight into "four".
  const RouteCase cases[] = {
      {Output::Capture, Output::Capture, "one\ntwo\nthreefour\n"},  // one buffer, in write order
      {Output::Capture, Output::Discard, "one\nthree"},
      {Output::Discard, Output::Capture, "two\nfour\n"},
      {Output::Discard, Output::Discard, ""},
  };
  for (const auto& c : cases) {
    auto result = runProcess(bashRequest(script, c.out, c.err));
    EXPECT_FALSE(result.error) << errorText(result);
    EXPECT_EQ(result.output, c.captured);
  }
}

TEST(Process, InheritedOutputFollowsWhatWasPrintedBefore) {
  std::string seen = captureStdout([] {
    // The expected order holds only if runProcess empties this buffer before the child writes to
    // the inherited descriptor; otherwise "before" would appear after "child".
    print("before\n");  // still in our buffer when the child starts
    auto result = runProcess(bashRequest("echo child", Output::Inherit, Output::Discard));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.output, "");
    print("after\n");
  });
  EXPECT_EQ(seen, "before\nchild\nafter\n");
}

TEST(Process, StandardInputIsTheNullDevice) {
  // read returns status 1 at end of input and leaves line empty. This shows the child's standard
  // input reaches end of file at once instead of blocking or consuming the test's own input.
  auto result = runProcess(bashRequest("read -r line; echo \"read=$? line=$line\""));
  EXPECT_EQ(result.output, "read=1 line=\n");
}

TEST(Process, CapturedOutputKeepsTheLastBytes) {
  auto request = bashRequest("printf 0123456789abcdefghij");
  request.captureLimit = 10;
  // The 20 bytes exceed the limit of 10, so the first ten are dropped and only the last ten
  // remain.
  EXPECT_EQ(runProcess(request).output, "abcdefghij");

  // Far more than the limit, written in many pieces.
  request = bashRequest("head -c 5000000 /dev/zero; echo; echo END >&2");
  // 5000000 zero bytes, a newline, and "END\n" on stderr add up to more than 1 << 20 = 1048576
  // bytes. The kept output is therefore exactly that size and ends with the last zeros, the
  // newline, and END.
  request.captureLimit = 1 << 20;
  auto result = runProcess(request);
  EXPECT_FALSE(result.error);
  ASSERT_EQ(result.output.size(), std::size_t(1) << 20);
  EXPECT_TRUE(result.output.ends_with(std::string(100, '\0') + "\nEND\n"));
}

TEST(Process, EndsWhenTheChildEndsThoughABackgroundProcessHoldsThePipe) {
  const auto start = std::chrono::steady_clock::now();
  // The background sleep inherits the output pipe and holds it open for 30 seconds. The run must
  // end when bash itself exits, and the 10-second bound catches a run that waited for the pipe to
  // close. The first output line is the background pid, which atoi reads up to its newline.
  auto result = runProcess(bashRequest("sleep 30 & echo $!; echo done >&2"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10)) << "the run waited for the background process";
  EXPECT_FALSE(result.error);
  ASSERT_TRUE(result.output.ends_with("\ndone\n")) << result.output;
  pid_t background = std::atoi(result.output.c_str());
  ASSERT_GT(background, 0);
  // Signal 0 only tests that the process exists, proving runProcess did not kill it. SIGKILL then
  // stops it so it does not outlive the test.
  EXPECT_EQ(kill(background, 0), 0) << "the background process was left running";
  kill(background, SIGKILL);
}

TEST(Process, StopsReadingABackgroundProcessThatKeepsWriting) {
  const auto start = std::chrono::steady_clock::now();
  // The loop writes every 20 ms forever, so reading the pipe until end of file would never finish.
  auto result = runProcess(bashRequest("(while :; do echo tick; sleep 0.02; done) & echo pid=$!"));
  const auto took = std::chrono::steady_clock::now() - start;
  // The loop may write before the pid line does.
  const auto pidAt = result.output.find("pid=");
  ASSERT_NE(pidAt, std::string::npos) << result.output;
  // The offset 4 skips the characters of "pid=".
  pid_t background = std::atoi(result.output.c_str() + pidAt + 4);
  ASSERT_GT(background, 0) << result.output;
  kill(background, SIGKILL);
  EXPECT_LT(took, std::chrono::seconds(10)) << "the run kept reading the background output";
  EXPECT_FALSE(result.error);
}

TEST(Process, WaitsForAChildThatClosedItsOutput) {
  // The child closes both output streams but keeps running. The run must still wait for its exit
  // to report status 4, and output keeps what was written before the close.
  auto result = runProcess(bashRequest("echo early; exec >&- 2>&-; sleep 0.3; exit 4"));
  EXPECT_EQ(result.output, "early\n");
  EXPECT_EQ(errorText(result), "exit status 4");
}

// Whatever tolvik blocks, ignores or handles, a child starts with nothing
// blocked and every signal at its default action.
TEST(Process, ChildStartsWithACleanSignalState) {
  // SIGUSR1 blocked, SIGTERM ignored and SIGUSR2 handled here give the child something to inherit.
  // All three are restored right after the run, before the checks.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  auto oldTerm = std::signal(SIGTERM, SIG_IGN);
  auto oldUsr2 = std::signal(SIGUSR2, [](int) {});

  ProcessRequest request;
  request.program = "cat";
  // /proc/self/status here describes cat, the child itself. Handlers fall back to their defaults
  // at exec on their own, but blocked and ignored signals survive exec, so those two masks show
  // what the child start cleared.
  request.args = {"/proc/self/status"};
  request.stdoutMode = Output::Capture;
  auto result = runProcess(request);

  std::signal(SIGUSR2, oldUsr2);
  std::signal(SIGTERM, oldTerm);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // The masks in hexadecimal; only the standard signals 1 to 31 are ours to
  // reset (the C library keeps the two after them for itself).
  auto mask = [&](const std::string& name) {
    // The offset name.size() + 3 skips the newline, the name, the colon and the tab, landing on
    // the 16 hex digits. For "SigBlk" that is 6 + 3 = 9. A missing line yields all bits set, so
    // the expectations fail.
    const std::size_t at = result.output.find("\n" + name + ":\t");
    return at == std::string::npos ? ~0ULL : std::stoull(result.output.substr(at + name.size() + 3, 16), nullptr, 16);
  };
  // Signal n is bit n - 1, so 0x7fffffff covers signals 1 to 31.
  EXPECT_EQ(mask("SigBlk") & 0x7fffffffULL, 0u);
  EXPECT_EQ(mask("SigIgn") & 0x7fffffffULL, 0u);
  EXPECT_EQ(mask("SigCgt"), 0u);
}

// A step runs in a process group of its own, led by its guard, so that its
// `kill 0` cannot reach us; other children stay in ours.
TEST(Process, AStepHasItsOwnProcessGroup) {
  // read splits the stat line on spaces into pid, command, state, parent and group, so the fifth
  // field, the process group, lands in group.
  const std::string groupOfBash = "read -r _ _ _ _ group _ < /proc/$$/stat; echo \"$group\"";
  ProcessRequest step = bashRequest(groupOfBash);
  // With step set, the printed group must differ from this test's own. The same script without it
  // must print our group exactly.
  step.step = true;
  const std::string ours = std::to_string(getpgrp()) + "\n";

  const std::string stepGroup = runProcess(step).output;
  EXPECT_NE(stepGroup, ours);
  EXPECT_GT(std::stoi(stepGroup), 0);
  EXPECT_EQ(runProcess(bashRequest(groupOfBash)).output, ours);
}

TEST(Process, RunsInTheWorkingDirectory) {
  test::TempDir dir;
  char real[4096];
  // realpath resolves symbolic links, matching pwd -P, which prints the physical directory.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  auto request = bashRequest("pwd -P");
  request.dir = dir.path();
  EXPECT_EQ(runProcess(request).output, std::string(real) + "\n");

  request.dir = dir / "missing";
  auto result = runProcess(request);
  EXPECT_EQ(errorText(result), "chdir " + request.dir + ": No such file or directory");
}

TEST(Process, StartFailuresNameThePathAndReason) {
  test::TempDir dir;
  // Mode 0644 gives no execute permission, so exec fails with "Permission denied" and the message
  // names the full path. The second program name has no slash, so it is searched for in PATH.
  test::writeFile(dir / "script", "#!/bin/sh\necho hi\n", 0644);
  ProcessRequest request;
  request.program = dir / "script";
  EXPECT_EQ(errorText(runProcess(request)), "fork/exec " + request.program + ": Permission denied");

  request.program = "tolvik-no-such-program";
  EXPECT_EQ(errorText(runProcess(request)), R"(exec: "tolvik-no-such-program": executable file not found in $PATH)");
}

TEST(Process, EnvironmentKeepsTheLastOccurrenceOfEachName) {
  ProcessRequest request;
  request.program = "env";
  // A name is the text before the first "=", or the whole entry when there is none. Each survivor
  // sits where its name last occurred: A at 2, C at 3, B at 4, NOEQUALS at 6. That gives the order
  // A, C, B, NOEQUALS.
  request.env = std::vector<std::string>{"A=1", "B=2", "A=3", "C=", "B=4=x", "NOEQUALS", "NOEQUALS"};
  request.stdoutMode = Output::Capture;
  auto result = runProcess(request);
  EXPECT_FALSE(result.error) << errorText(result);
  EXPECT_EQ(result.output, "A=3\nC=\nB=4=x\nNOEQUALS\n");

  EXPECT_EQ(dedupEnvironment({"A=1", "B=2", "A=3", "C=", "B=4=x", "NOEQUALS", "NOEQUALS"}),
            (std::vector<std::string>{"A=3", "C=", "B=4=x", "NOEQUALS"}));
  EXPECT_EQ(dedupEnvironment({}), std::vector<std::string>{});
}

TEST(Process, EnvironmentWithNulFailsBeforeStarting) {
  test::TempDir dir;
  auto request = bashRequest("touch ran");
  request.dir = dir.path();
  // The length argument 7 keeps the embedded NUL, where a C string would end. The missing "ran"
  // file afterwards proves the shell was never started.
  request.env = std::vector<std::string>{"PATH=/usr/bin:/bin", std::string("BAD=a\0b", 7)};
  auto result = runProcess(request);
  EXPECT_EQ(errorText(result), "exec: environment variable contains NUL");
  EXPECT_FALSE(statOK(dir / "ran"));
}

TEST(Process, InheritsTheToolsEnvironmentByDefault) {
  setenv("TOLVIK_BASE_TEST", "inherited value", 1);
  // With env left unset, the child gets this process's environment as it is at the call, including
  // a variable set just before.
  EXPECT_EQ(runProcess(bashRequest("echo \"$TOLVIK_BASE_TEST\"")).output, "inherited value\n");
  unsetenv("TOLVIK_BASE_TEST");
  const auto env = currentEnvironment();
  EXPECT_NE(std::find(env.begin(), env.end(), "PATH=" + std::string(getenv("PATH"))), env.end());
}

// Descriptors above 2 that this process has open without close-on-exec: the
// test runner may hand some down to us, and then they pass on to children.
std::set<int> inheritableDescriptors() {
  std::set<int> fds;
  auto entries = readDir("/proc/self/fd");
  for (const auto& entry : entries.value()) {
    int fd = std::atoi(entry.name.c_str());
    int flags = fcntl(fd, F_GETFD);
    // Descriptors 0 to 2 are always passed on and are left out. A failed F_GETFD means the number
    // is no longer open.
    if (fd > 2 && flags >= 0 && (flags & FD_CLOEXEC) == 0) fds.insert(fd);
  }
  return fds;
}

TEST(Process, ChildSeesNoDescriptorOfOurs) {
  test::TempDir dir;
  test::writeFile(dir / "held", "x");
  auto held = openRegularFile(dir / "held");
  ASSERT_TRUE(held);
  // The snapshot is taken after held is opened. Any descriptor the child lists must be one this
  // process would already pass on to every child.
  const std::set<int> allowed = inheritableDescriptors();
  // The shell lists its descriptors above 2 that are still open.
  auto result =
      runProcess(bashRequest("for f in /proc/$$/fd/*; do n=${f##*/}; "
                             "[ $n -gt 2 ] && readlink $f >/dev/null && echo $n; done; true"));
  std::fclose(*held);
  std::istringstream lines(result.output);
  for (int fd; lines >> fd;) EXPECT_TRUE(allowed.contains(fd)) << "descriptor " << fd << " reached the child";
}

// PATH is changed for the lookups below and restored afterwards.
class LookPath : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = getenv("PATH") ? getenv("PATH") : "";
    getcwd(savedDir_, sizeof savedDir_);
    chdir(dir_.path().c_str());
    // first and second each hold an executable tool, plain holds a non-executable one, and dirs
    // holds a directory named tool. The root holds an executable tool that relative entries reach
    // after the chdir.
    test::writeFile(dir_ / "first/tool", "#!/bin/sh\n", 0755);
    test::writeFile(dir_ / "second/tool", "#!/bin/sh\n", 0755);
    test::writeFile(dir_ / "plain/tool", "not executable\n", 0644);
    test::makeDirs(dir_ / "dirs/tool");
    test::writeFile(dir_ / "tool", "#!/bin/sh\n", 0755);
  }
  void TearDown() override {
    setenv("PATH", saved_.c_str(), 1);
    chdir(savedDir_);
  }
  std::optional<std::string> lookWith(const std::string& path) {
    setenv("PATH", path.c_str(), 1);
    return lookPath("tool");
  }

  test::TempDir dir_;
  std::string saved_;
  char savedDir_[4096];
};

TEST_F(LookPath, FirstExecutableInAnAbsoluteEntryWins) {
  EXPECT_EQ(lookWith(dir_ / "first:" + dir_ / "second"), dir_ / "first/tool");
  EXPECT_EQ(lookWith(dir_ / "plain:" + dir_ / "dirs:" + dir_ / "second"), dir_ / "second/tool");
  EXPECT_EQ(lookWith(dir_ / "plain"), std::nullopt);
  // A missing directory is skipped. An entry with a trailing slash still yields a path with a
  // single slash.
  EXPECT_EQ(lookWith("/nonexistent:" + dir_ / "second/"), dir_ / "second/tool");
}

TEST_F(LookPath, AHitInARelativeOrEmptyEntryIsNotFound) {
  // The current directory holds an executable tool. A hit there makes the lookup fail outright
  // instead of going on to second.
  EXPECT_EQ(lookWith(":" + dir_ / "second"), std::nullopt);  // empty entry: the current directory
  EXPECT_EQ(lookWith(dir_ / "plain::" + dir_ / "second"), std::nullopt);
  EXPECT_EQ(lookWith(dir_ / "second:"), dir_ / "second/tool");  // found before the empty entry
  EXPECT_EQ(lookWith(".:" + dir_ / "second"), std::nullopt);
  EXPECT_EQ(lookWith("first:" + dir_ / "second"), std::nullopt);          // relative directory
  // Relative "plain" resolves to a non-executable tool, which is not a hit, so the search
  // continues to second.
  EXPECT_EQ(lookWith("plain:" + dir_ / "second"), dir_ / "second/tool");  // no hit there
  EXPECT_EQ(lookWith(""), std::nullopt);
}

TEST_F(LookPath, RunProcessUsesTheSameRule) {
  // A leading empty entry puts the current directory, which holds tool, first in PATH. runProcess
  // reports not found instead of running it.
  setenv("PATH", (":" + saved_).c_str(), 1);
  ProcessRequest request;
  request.program = "tool";
  EXPECT_EQ(errorText(runProcess(request)), R"(exec: "tool": executable file not found in $PATH)");
}

}  // namespace
}  // namespace tolvik::base
