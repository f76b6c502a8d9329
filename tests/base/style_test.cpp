/*
 * Tests the styling layer. Each printing call is captured through captureStdout once with styles
 * on and once off. initStyles' decision is checked against NO_COLOR, TERM and whether standard
 * output is a terminal. finishOutput's report of a failed write is checked as well. The global
 * style flag and the environment are saved and restored around the cases.
 */
#include "base/style.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pty.h>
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
  // Bold ends with \x1b[22m, which clears only bold, while colours end with the full reset
  // \x1b[0m. printIn puts the reset after the text, including its newline. printLine resets before
  // the newline it adds. printNotice adds a newline only when one is missing and keeps it inside
  // the colour.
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
    // The flag is set on every pass because each case is checked both styled and plain.
    setStylesEnabled(true);
    EXPECT_EQ(captureStdout(c.print), c.styledOut) << c.name;
    setStylesEnabled(false);
    EXPECT_EQ(captureStdout(c.print), c.plainOut) << c.name;
  }
  setStylesEnabled(saved);
}

// Makes the styling decision with standard output on a pseudo-terminal (or a
// file) and the given NO_COLOR and TERM (nullptr: unset).
bool decide(bool terminal, const char* noColor, const char* term) {
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  set("NO_COLOR", noColor);
  set("TERM", term);
  if (!terminal) {
    // Capturing into a file gives initStyles a standard output that is not a terminal.
    captureStdout([] { initStyles(); });
    return stylesEnabled();
  }
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Flushing first sends text still buffered to the real standard output rather than into the
  // pseudo-terminal.
  flushOutput();
  int saved = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  // initStyles runs while the pty slave, a terminal, is standard output. The real output is then
  // restored and both pty ends are closed.
  initStyles();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(slave);
  close(master);
  return stylesEnabled();
}

TEST(Style, DecisionFromEnvironmentAndTerminal) {
  struct DecisionCase {
    bool terminal;
    const char* noColor;
    const char* term;
    bool on;
  };
  const DecisionCase cases[] = {
      {true, nullptr, "xterm-256color", true},
      {true, nullptr, nullptr, true},
      {true, "", "xterm", true},  // an empty NO_COLOR does not count
      {true, "1", "xterm", false},
      {true, "false", "xterm", false},  // any non-empty value turns styling off
      {true, nullptr, "dumb", false},
      {true, nullptr, "dumb-ish", true},
      {true, nullptr, "", true},
      {false, nullptr, "xterm", false},  // not a terminal
  };
  const char* savedNoColor = getenv("NO_COLOR");
  const char* savedTerm = getenv("TERM");
  // The saved values are copied because a later setenv or unsetenv may invalidate the pointers
  // getenv returned.
  const std::string noColorValue = savedNoColor ? savedNoColor : "", termValue = savedTerm ? savedTerm : "";
  const bool savedStyles = stylesEnabled();
  for (const auto& c : cases) {
    EXPECT_EQ(decide(c.terminal, c.noColor, c.term), c.on)
        << "terminal=" << c.terminal << " NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
        << " TERM=" << (c.term ? c.term : "(unset)");
  }
  // decide sets or unsets both variables, so replaying the saved values restores the environment
  // as it was.
  decide(false, savedNoColor ? noColorValue.c_str() : nullptr, savedTerm ? termValue.c_str() : nullptr);
  setStylesEnabled(savedStyles);
}

TEST(Style, FinishOutputReportsWriteError) {
  int saved = dup(STDOUT_FILENO);
  // Opening /dev/full succeeds, but every write to it fails with "No space left on device". The
  // buffered text therefore fails only when finishOutput flushes it.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  dup2(full, STDOUT_FILENO);
  close(full);
  print("lost text\n");
  auto result = finishOutput();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // clearerr drops the error flag the failed flush left on stdout, so later output in the test run
  // is unaffected.
  clearerr(stdout);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "write /dev/stdout: No space left on device");
}

}  // namespace
}  // namespace tolvik::base
