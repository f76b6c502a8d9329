// A step owns the terminal while it runs: a script can prompt and read what is
// typed, also when the terminal stops background writers and in verbose mode.
// A step that runs long shows a live elapsed-time line on a styled terminal.
#include <gtest/gtest.h>

#include "hardening/fixture.h"
#include "hardening/session.h"

namespace tolvik::test {
namespace {

// Points the run at the test root with -p and at the fixed OS folder with --os.
std::vector<std::string> installArgs(const PackagesRoot& root, const std::string& name, bool verbose = false) {
  std::vector<std::string> args = {"install", name, "-p", root.path(), "--os", osID};
  if (verbose) args.push_back("-v");
  return args;
}

// `tostop` sets stty tostop on the session terminal; `verbose` adds -v to the install.
struct Prompt {
  const char* label;
  bool tostop;
  bool verbose;
};

class ScriptReadsTheTerminal : public testing::TestWithParam<Prompt> {};

// The script touches "asking" just before it reads, so the test types only once the read is at
// hand and waits on that marker rather than on timing; the answer goes to a file the test checks
// afterwards.
TEST_P(ScriptReadsTheTerminal, GetsWhatIsTyped) {
  PackagesRoot root;
  root.addPackage("asks", "",
                  "echo '请输入:' > /dev/tty\n"
                  "touch \"" +
                      root.path() +
                      "/asking\"\n"
                      "read -r answer < /dev/tty\n"
                      "echo \"got $answer\" > \"" +
                      root.path() + "/answer\"\n");
  SessionOptions options;
  options.terminal = true;
  options.tostop = GetParam().tostop;
  Session run(tolvikBinary(), installArgs(root, "asks", GetParam().verbose), options);
  ASSERT_TRUE(waitForFile(root.path() + "/asking"));

  // The newline ends the canonical line, which is what lets `read` return.
  run.type("yes please\n");
  const int status = run.finish();

  // On failure the captured output and errors are printed to help diagnosis.
  EXPECT_EQ(status, 0) << run.out() << run.err();
  EXPECT_EQ(readFile(root.path() + "/answer"), "got yes please\n");
  // An exact "\n" match works because the session terminal has output processing turned off.
  EXPECT_NE(run.out().find("请输入:\n"), std::string::npos);
  EXPECT_NE(run.out().find("✓ 全部安装完成！"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScriptReadsTheTerminal,
                         testing::Values(Prompt{"plain", false, false}, Prompt{"tostop", true, false},
                                         Prompt{"tostop_verbose", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// `showsElapsed` says whether the elapsed-time line should appear between the progress line and
// the outcome line.
struct Pace {
  const char* label;
  std::string script;
  bool showsElapsed;
};

class ElapsedTime : public testing::TestWithParam<Pace> {};

TEST_P(ElapsedTime, AppearsOnlyForAStepLongerThanTwoSeconds) {
  PackagesRoot root;
  root.addPackage("slow", "", GetParam().script);
  SessionOptions options;
  options.terminal = true;
  // TERM=xterm gives a styled terminal, which the escape sequences expected below rely on.
  options.env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "TERM=xterm", "HOME=/tmp",
                 "LANG=C.UTF-8", privateLockFile(), "TOLVIK_HISTORY=/dev/null"};
  Session run(tolvikBinary(), installArgs(root, "slow"), options);

  ASSERT_EQ(run.finish(), 0) << run.out() << run.err();

  const std::string progress = "  [1/1] 正在安装 \x1b[1mslow\x1b[22m ...\n";
  const std::string outcome = "\x1b[32m         ✓ slow 安装成功 (";
  const std::size_t afterProgress = run.out().find(progress);
  ASSERT_NE(afterProgress, std::string::npos) << run.out();
  const std::size_t between = afterProgress + progress.size();
  // If the outcome line is missing, find returns npos and substr takes everything after the
  // progress line.
  const std::string shown = run.out().substr(between, run.out().find(outcome) - between);
  if (GetParam().showsElapsed) {
    // Rewritten in place, dimmed, and erased before the outcome line.
    EXPECT_TRUE(shown.starts_with("\r\x1b[K\x1b[2m         ⏳ 已用时 ")) << shown;
    // The line ends with the seconds unit, leaves dim mode, and is erased with a carriage return
    // and clear-to-end-of-line.
    EXPECT_TRUE(shown.ends_with("s\x1b[22m\r\x1b[K")) << shown;
  } else {
    EXPECT_EQ(shown, "");
  }
}

// Three seconds is past the two-second threshold and a tenth of a second is well short of it.
INSTANTIATE_TEST_SUITE_P(Steps, ElapsedTime,
                         testing::Values(Pace{"three_seconds", "sleep 3\n", true},
                                         Pace{"a_tenth_of_a_second", "sleep 0.1\n", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvik::test
