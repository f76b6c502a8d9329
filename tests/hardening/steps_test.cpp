// What a step leaves behind: a service it started keeps running after the
// step, a background job does not hold the run (also when the parent blocked
// SIGCHLD), and a failed script shows the end of its output.
#include <csignal>
#include <gtest/gtest.h>

#include "hardening/fixture.h"
#include "hardening/session.h"

namespace tolvik::test {
namespace {

TEST(Services, KeepRunningAndWritingAfterTheirStep) {
  PackagesRoot root;
  // The service logs a line seconds after its step has ended, then proves it
  // is still alive; a closed pipe would have ended it by SIGPIPE. The proof
  // is renamed into place, so the test never reads it half written.
  root.addPackage("svc", "",
                  "setsid bash -c 'sleep 3; echo service log line; echo alive > \"" + root.path() +
                      "/alive.new\"; mv \"" + root.path() + "/alive.new\" \"" + root.path() + "/alive\"' &\n"
                      "echo started\n");
  root.addPackage("next", "", "exit 0\n");

  const RunOutput result = tolvikOn(root, {"install", "svc", "next"});

  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"svc", "next"}) + installSuccess(1, 2, "svc") +
                                              installSuccess(2, 2, "next") + summary(2, {}));
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(waitForFile(root.path() + "/alive"));
  EXPECT_EQ(readFile(root.path() + "/alive"), "alive\n");
}

TEST(BackgroundJob, DoesNotHoldTheRunWhenTheParentBlockedSigchld) {
  PackagesRoot root;
  root.addPackage("bg", "", "sleep 120 &\necho $! > \"" + root.path() + "/pid\"\n");
  std::vector<std::string> args = {
      "block", std::to_string(SIGCHLD), "--", tolvikBinary(), "install", "bg", "-p", root.path(), "--os", osID};
  Session run(sigstateExec(), args);

  const int status = run.finish(60);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(withoutDurations(run.out()),
            systemLine() + installHeader({"bg"}) + installSuccess(1, 1, "bg") + summary(1, {}));
  if (waitForFile(root.path() + "/pid", 0)) kill(pidIn(root.path() + "/pid"), SIGKILL);
}

std::string numberedLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += "line " + std::to_string(i) + "\n";
  return lines;
}

std::string indented(const std::string& lines) {
  std::string out;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    out += "           " + lines.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

struct Tail {
  const char* label;
  std::string script;
  std::string shown;  // the lines under the failure line, as the script wrote them but written visibly
};

class FailedScript : public testing::TestWithParam<Tail> {};

TEST_P(FailedScript, ShowsTheEndOfItsOutput) {
  PackagesRoot root;
  root.addPackage("broken", "", GetParam().script);
  root.addPackage("fine", "", "echo all good\n");

  const RunOutput result = tolvikOn(root, {"install", "broken", "fine"});

  std::string failed = installFailure(1, 2, "broken", "exit status 3");
  failed.insert(failed.size() - 1, indented(GetParam().shown));
  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"broken", "fine"}) + failed +
                                              installSuccess(2, 2, "fine") + summary(1, {"broken: exit status 3"}));
  EXPECT_EQ(result.status, 1);
}

// With the 3-byte 中 before it, the last 4096 bytes begin inside that character.
const std::string longLine = "x" + std::string(4092, 'y') + "z";

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedScript,
    testing::Values(
        Tail{"stdout_and_stderr", "echo to stdout\necho dpkg: dependency problems >&2\nexit 3\n",
             "to stdout\ndpkg: dependency problems\n"},
        Tail{"last_twenty_lines", "seq -f 'line %g' 1 25\nexit 3\n", numberedLines(6, 25)},
        Tail{"no_final_line_break", "printf 'a\\nb'\nexit 3\n", "a\nb\n"},
        // A fake success line drawn over the failure stays visibly what it is.
        Tail{"control_characters",
             "printf 'oops\\n\\033[1A\\r         \\033[32m✓ broken 安装成功\\033[0m\\n\\tend\\r\\n'\n"
             "exit 3\n",
             "oops\n\\x1b[1A\\r         \\x1b[32m✓ broken 安装成功\\x1b[0m\n\\tend\\r\n"},
        // 4 KiB at most, cut on a whole character.
        Tail{"last_four_kibibytes", "echo 'first line'\nprintf '%s' 中" + longLine + "\nexit 3\n", longLine + "\n"},
        Tail{"long_output", "yes 'many lines' | head -c 2999997\necho last\nexit 3\n",
             std::string() +
                 [] {
                   std::string lines;
                   for (int i = 0; i < 19; ++i) lines += "many lines\n";
                   return lines;
                 }() +
                 "last\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FailedScript, ShowsNothingMoreInVerboseMode) {
  PackagesRoot root;
  root.addPackage("broken", "", "echo said once\nexit 3\n");

  const RunOutput result = tolvikOn(root, {"install", "broken", "-v"});

  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + installHeader({"broken"}) +
                "  [1/1] 正在安装 broken ...\nsaid once\n         ✗ broken 安装失败: exit status 3\n\n" +
                summary(0, {"broken: exit status 3"}));
}

}  // namespace
}  // namespace tolvik::test
