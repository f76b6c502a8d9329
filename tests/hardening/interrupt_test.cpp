// Interrupts of an install run: the running step's clean-up runs with its
// output still read, nothing more starts, the summary says what ran, and the
// run ends with 128 + the signal. Also as PID 1 and from a parent that left
// signals blocked or ignored.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "hardening/fixture.h"
#include "hardening/session.h"

namespace tolvik::test {
namespace {

// A step that announces itself, then waits; `signalName` ends the wait and its
// trap writes a line and a marker, then exits as bash would on that signal.
// (bash's own report of the killed sleep goes to the discarded stderr.) The
// wait is a loop of short sleeps: a signal that lands while bash is starting
// a sleep is lost to that child, and bash runs its trap only once the sleep
// ends.
std::string trappingScript(const std::string& signalName, int status, const PackagesRoot& root) {
  return "exec 2> /dev/null\ntrap 'echo cleaning up; echo done > \"" + root.path() + "/cleaned\"; exit " +
         std::to_string(status) + "' " + signalName +
         "\n"
         "echo $$ > \"" +
         root.path() + "/pid.tmp\" && mv \"" + root.path() + "/pid.tmp\" \"" + root.path() +
         "/pid\"\n"
         "while :; do sleep 0.2; done\n";
}

std::vector<std::string> installArgs(const PackagesRoot& root) {
  return {"install", "a-step", "b-later", "-p", root.path(), "--os", osID};
}

// What an interrupted run of a-step and b-later prints: a-step failed with
// `error`, showing its clean-up line; b-later not started.
std::string interruptedTranscript(const std::string& error, const std::string& signal) {
  std::string failed = installFailure(1, 2, "a-step", error);
  failed.insert(failed.size() - 1, "           cleaning up\n");
  return systemLine() + installHeader({"a-step", "b-later"}) + failed + summary(0, {"a-step: " + error}) +
         "\n  ⚠ 安装被中断 (" + signal + ")，未开始: b-later\n";
}

TEST(Interrupt, CtrlCAtTheTerminalLetsTheTrapRunAndStopsTheBatch) {
  PackagesRoot root;
  root.addPackage("a-step", "", trappingScript("INT", 130, root));
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  SessionOptions options;
  options.terminal = true;
  Session run(tolvikBinary(), installArgs(root), options);
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  run.type("\x03");  // Ctrl-C: the step has the terminal, so the key reaches it
  const int status = run.finish();

  EXPECT_EQ(status, 130);
  EXPECT_EQ(readFile(root.path() + "/cleaned"), "done\n");
  EXPECT_EQ(withoutDurations(run.out()), interruptedTranscript("exit status 130", "SIGINT"));
  EXPECT_EQ(run.err(), errorReport("安装被中断 (SIGINT)"));
  EXPECT_FALSE(waitForFile(root.path() + "/b-ran", 0));
}

struct SentSignal {
  const char* label;
  int signal;
  std::string name;  // as bash's trap names it
  // The run is started through the signal-state helper with these arguments.
  std::vector<std::string> parentState;
};

class SignalToTolvikAlone : public testing::TestWithParam<SentSignal> {};

// The signal goes to tolvik's pid only: tolvik forwards it to the step, waits
// for its clean-up, and leaves nothing of it running.
TEST_P(SignalToTolvikAlone, IsForwardedToTheStepAndEndsTheRun) {
  const SentSignal& sent = GetParam();
  PackagesRoot root;
  root.addPackage("a-step", "", trappingScript(sent.name, 128 + sent.signal, root));
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  std::vector<std::string> args = sent.parentState;
  std::string program = tolvikBinary();
  if (!args.empty()) {
    args.insert(args.end(), {"--", tolvikBinary()});
    program = sigstateExec();
  }
  for (const auto& arg : installArgs(root)) args.push_back(arg);
  Session run(program, args);
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));
  const pid_t script = pidIn(root.path() + "/pid");

  kill(run.pid(), sent.signal);
  const int status = run.finish();

  EXPECT_EQ(status, 128 + sent.signal);
  EXPECT_FALSE(processAlive(script));
  EXPECT_EQ(readFile(root.path() + "/cleaned"), "done\n");
  const std::string error = "exit status " + std::to_string(128 + sent.signal);
  EXPECT_EQ(withoutDurations(run.out()), interruptedTranscript(error, "SIG" + sent.name));
  EXPECT_EQ(run.err(), errorReport("安装被中断 (SIG" + sent.name + ")"));
  EXPECT_FALSE(waitForFile(root.path() + "/b-ran", 0));
  if (processAlive(script)) kill(script, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalToTolvikAlone,
                         testing::Values(SentSignal{"term", SIGTERM, "TERM", {}},
                                         SentSignal{"hangup", SIGHUP, "HUP", {}},
                                         SentSignal{"quit", SIGQUIT, "QUIT", {}},
                                         // A parent that ignores the signal and blocks SIGCHLD: the
                                         // run still stops, and the step can still trap the signal.
                                         SentSignal{"term_ignored_by_parent",
                                                    SIGTERM,
                                                    "TERM",
                                                    {"ignore", std::to_string(SIGTERM), "ignore",
                                                     std::to_string(SIGINT), "block", std::to_string(SIGCHLD)}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A step that shrugs off the first SIGTERM: tolvik keeps waiting for it and
// passes the second one on as well.
TEST(Interrupt, ASecondSignalIsForwardedAgain) {
  PackagesRoot root;
  const std::string second = "echo cleaning up; echo done > \"" + root.path() + "/cleaned\"; exit 143";
  root.addPackage("a-step", "",
                  "exec 2> /dev/null\n"
                  // The marker comes once the second trap is set: a
                  // second signal sent on seeing it meets that trap.
                  "trap 'trap '\\''" +
                      second + "'\\'' TERM; touch \"" + root.path() + "/first\"' TERM\n"
                      "echo $$ > \"" +
                      root.path() + "/pid.tmp\" && mv \"" + root.path() + "/pid.tmp\" \"" + root.path() +
                      "/pid\"\n"
                      "while :; do sleep 0.2; done\n");
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  Session run(tolvikBinary(), installArgs(root));
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  kill(run.pid(), SIGTERM);
  ASSERT_TRUE(waitForFile(root.path() + "/first"));
  EXPECT_TRUE(processAlive(run.pid()));
  kill(run.pid(), SIGTERM);
  const int status = run.finish();

  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(withoutDurations(run.out()), interruptedTranscript("exit status 143", "SIGTERM"));
  EXPECT_FALSE(waitForFile(root.path() + "/b-ran", 0));
}

// Whether process `pid` holds `path` open for writing only (a descriptor
// inherited from the test, open for reading too, does not count).
bool writingTo(pid_t pid, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error) != path) continue;
    const std::string info = readFile(proc + "/fdinfo/" + fd.path().filename().string());
    const std::size_t flags = info.find("flags:");
    if (flags != std::string::npos && (std::stoul(info.substr(flags + 6), nullptr, 8) & O_ACCMODE) == O_WRONLY) {
      return true;
    }
  }
  return false;
}

// Polls until process `pid` writes to `path`, up to a minute.
bool waitForWriter(pid_t pid, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!writingTo(pid, path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Reads `fd` until what came after the first `skip` bytes ends with `end`, up to a minute.
std::string readUntil(int fd, std::size_t skip, const std::string& end) {
  std::string data;
  char buffer[4096];
  while (data.size() < skip || !data.substr(skip).ends_with(end)) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 60'000) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    data.append(buffer, std::size_t(got));
  }
  return data.size() < skip ? "" : data.substr(skip);
}

// A signal that lands once the batch is over, while the report is being
// written, changes neither the report nor the exit status: both come from
// the batch's one outcome (here a failed package: status 1). The report goes
// to a FIFO that the test has filled, so tolvik stays in the middle of
// writing it until the signal was sent and the test drains the FIFO.
TEST(Interrupt, ASignalWhileTheReportIsWrittenChangesNeitherItNorTheExitStatus) {
  PackagesRoot root;
  root.addPackage("a-step", "", "exit 3\n");
  const std::string fifo = root.path() + "/report.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Reader and writer at once, so that no open of the FIFO waits.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t put; (put = write(held, filler.data(), filler.size())) > 0;) filled += std::size_t(put);

  Session run(tolvikBinary(), {"install", "a-step", "-p", root.path(), "--os", osID, "--report", fifo});
  ASSERT_TRUE(waitForWriter(run.pid(), fifo));
  kill(run.pid(), SIGTERM);
  const std::string report = readUntil(held, filled, "\n}\n");
  const int status = run.finish();
  close(held);

  EXPECT_EQ(status, 1);
  EXPECT_NE(report.find("\"exit_status\": " + std::to_string(status) + "\n}"), std::string::npos) << report;
  EXPECT_NE(report.find("\"interrupted\": false"), std::string::npos) << report;
  EXPECT_EQ(withoutDurations(run.out()), systemLine() + installHeader({"a-step"}) +
                                             installFailure(1, 1, "a-step", "exit status 3") +
                                             summary(0, {"a-step: exit status 3"}));
  EXPECT_EQ(run.err(), errorReport("1 个软件包安装失败"));
}

TEST(Interrupt, KillZeroInAScriptReachesOnlyItsOwnStep) {
  PackagesRoot root;
  root.addPackage("a-step", "", "trap 'kill 0' EXIT\necho working\n");
  root.addPackage("b-later", "", "exit 0\n");

  const RunOutput result = tolvikOn(root, {"install", "a-step", "b-later"});

  std::string failed = installFailure(1, 2, "a-step", "signal: terminated");
  failed.insert(failed.size() - 1, "           working\n");
  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"a-step", "b-later"}) + failed +
                                              installSuccess(2, 2, "b-later") +
                                              summary(1, {"a-step: signal: terminated"}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

// The process whose parent is `parent`, read from /proc.
pid_t childOf(pid_t parent) {
  for (int tries = 0; tries < 600; ++tries) {
    const std::string children =
        readFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    if (!children.empty()) return pid_t(std::stoi(children));
    usleep(100000);
  }
  return -1;
}

TEST(Interrupt, AsPidOneSigtermStopsTheRun) {
  if (!canMakePidNamespace()) GTEST_SKIP() << "needs root and PID namespaces";
  PackagesRoot root;
  root.addPackage("a-step", "",
                  "echo $$ > \"" + root.path() + "/pid.tmp\" && mv \"" + root.path() + "/pid.tmp\" \"" + root.path() +
                      "/pid\"\nsleep 60\n");
  root.addPackage("b-later", "", "touch \"" + root.path() + "/b-ran\"\n");
  std::vector<std::string> args = {"--pid", "--fork", "--kill-child", tolvikBinary()};
  for (const auto& arg : installArgs(root)) args.push_back(arg);
  Session run("/usr/bin/unshare", args);
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));
  const pid_t tolvikPid = childOf(run.pid());
  ASSERT_GT(tolvikPid, 0);
  // Its ids, outside and inside the namespace: inside, it is PID 1.
  EXPECT_NE(readFile("/proc/" + std::to_string(tolvikPid) + "/status")
                .find("\nNSpid:\t" + std::to_string(tolvikPid) + "\t1\n"),
            std::string::npos);

  kill(tolvikPid, SIGTERM);
  const int status = run.finish();

  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(withoutDurations(run.out()),
            systemLine() + installHeader({"a-step", "b-later"}) + installFailure(1, 2, "a-step", "signal: terminated") +
                summary(0, {"a-step: signal: terminated"}) + "\n  ⚠ 安装被中断 (SIGTERM)，未开始: b-later\n");
  EXPECT_EQ(run.err(), errorReport("安装被中断 (SIGTERM)"));
}

}  // namespace
}  // namespace tolvik::test
