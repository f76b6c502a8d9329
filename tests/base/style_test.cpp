#include "base/style.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "stdout_capture.h"

namespace tolvik::base {
namespace {

struct PrintCase {
  const char* name;
  std::function<void()> print;
  std::string styledOut, plainOut;
};

TEST(Style, FourWaysOfPrinting) {
  const PrintCase cases[] = {
      {"in cyan", [] { printIn(Style::Cyan, "系统\n"); }, "\x1b[36m系统\n\x1b[0m", "系统\n"},
      {"in bold", [] { printIn(Style::Bold, "标题"); }, "\x1b[1m标题\x1b[0m", "标题"},
      {"line red", [] { printLine(Style::Red, "失败"); }, "\x1b[31m失败\x1b[0m\n", "失败\n"},
      {"line bold", [] { printLine(Style::Bold, "总结"); }, "\x1b[1m总结\x1b[22m\n", "总结\n"},
      {"notice adds break", [] { printNotice(Style::Yellow, "dry"); }, "\x1b[33mdry\n\x1b[0m", "dry\n"},
      {"notice keeps break", [] { printNotice(Style::Yellow, "dry\n"); }, "\x1b[33mdry\n\x1b[0m", "dry\n"},
      {"notice empty", [] { printNotice(Style::Green, ""); }, "\x1b[32m\n\x1b[0m", "\n"},
      {"plain", [] { print("a\tb\n"); }, "a\tb\n", "a\tb\n"},
      {"styled value", [] { print("x " + styled(Style::Green, "ok") + " y\n"); }, "x \x1b[32mok\x1b[0m y\n",
       "x ok y\n"},
      {"styled bold", [] { print(styled(Style::Bold, "b")); }, "\x1b[1mb\x1b[22m", "b"},
  };
  const bool saved = stylesEnabled();
  for (const auto& c : cases) {
    setStylesEnabled(true);
    EXPECT_EQ(captureStdout(c.print), c.styledOut) << c.name;
    setStylesEnabled(false);
    EXPECT_EQ(captureStdout(c.print), c.plainOut) << c.name;
  }
  setStylesEnabled(saved);
}

TEST(Style, DecisionFromEnvironmentAndTerminal) {
  // Standard output is a file here, so styling is off whatever the environment says.
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  captureStdout([] { initStyles(); });
  EXPECT_FALSE(stylesEnabled());
}

TEST(Style, FinishOutputReportsWriteError) {
  int saved = dup(STDOUT_FILENO);
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  dup2(full, STDOUT_FILENO);
  close(full);
  print("lost text\n");
  auto result = finishOutput();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  clearerr(stdout);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "write /dev/stdout: No space left on device");
}

}  // namespace
}  // namespace tolvik::base
