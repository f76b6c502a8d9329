/*
 * Writes tolvik's standard output through stdio, with a buffer set up before the first write. When
 * styling is on, texts are wrapped in style sequences. stylesOn and writeErrno are shared
 * file-wide: initStyles sets stylesOn, emit and flushOutput record the first write error, and
 * finishOutput reports it at the end. printError flushes standard output before writing standard
 * error.
 */
#include "base/style.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace tolvik::base {
namespace {

constexpr std::string_view resetSequence = "\x1b[0m";

bool stylesOn = false;

// The first failed write to standard output, kept until finishOutput reports it.
int writeErrno = 0;

std::string_view startSequence(Style style) {
  switch (style) {
    case Style::Bold: return "\x1b[1m";
    case Style::Red: return "\x1b[31m";
    case Style::Green: return "\x1b[32m";
    case Style::Yellow: return "\x1b[33m";
    case Style::Cyan: return "\x1b[36m";
    case Style::Dim: return "\x1b[2m";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string_view endSequence(Style style) {
  // Bold and dim share one end sequence that ends only the intensity; colours end with the full
  // reset.
  return style == Style::Bold || style == Style::Dim ? "\x1b[22m" : resetSequence;
}

// tcgetattr succeeds only on a terminal, so this tests for one.
bool terminalOnStdout() {
  termios attributes{};
  return tcgetattr(STDOUT_FILENO, &attributes) == 0;
}

// Standard output gets a large buffer once, before the first write: a terminal
// still sees each line as it is finished, a pipe or file sees few large writes.
void setUpBuffer() {
  // Later calls return at once; setvbuf has effect only before the stream's first output.
  static bool done = false;
  if (done) return;
  done = true;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, terminalOnStdout() ? _IOLBF : _IOFBF, sizeof buffer);
}

void noteWriteError() {
  // Keeps only the first error; a failure that left errno at 0 is recorded as EIO.
  if (writeErrno == 0) writeErrno = errno != 0 ? errno : EIO;
}

void emit(std::string_view text) {
  setUpBuffer();
  if (text.empty()) return;
  // Cleared so that noteWriteError can tell whether fwrite set errno.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) noteWriteError();
}

void writeStyled(Style style, std::string_view text, std::string_view end) {
  // With styles off, both the start and the end sequence are left out.
  if (!stylesOn) {
    emit(text);
    return;
  }
  emit(startSequence(style));
  emit(text);
  emit(end);
}

}  // namespace

void initStyles() {
  setUpBuffer();
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // NO_COLOR set but empty leaves styling on.
  bool off = (noColor != nullptr && *noColor != '\0') || (term != nullptr && std::string_view(term) == "dumb") ||
             !terminalOnStdout();
  stylesOn = !off;
}

bool stylesEnabled() { return stylesOn; }
void setStylesEnabled(bool enabled) { stylesOn = enabled; }

std::string styled(Style style, std::string_view value) {
  if (!stylesOn) return std::string(value);
  std::string out(startSequence(style));
  out += value;
  out += endSequence(style);
  return out;
}

void print(std::string_view text) { emit(text); }

void printIn(Style style, std::string_view text) { writeStyled(style, text, resetSequence); }

void printLine(Style style, std::string_view text) {
  // The own end comes before "\n", so the line break lies outside the style.
  writeStyled(style, text, endSequence(style));
  emit("\n");
}

void printNotice(Style style, std::string_view text) {
  // "done" becomes "done\n", then the reset; a text already ending in "\n" is printed unchanged.
  if (text.ends_with('\n')) {
    printIn(style, text);
    return;
  }
  std::string withBreak(text);
  withBreak.push_back('\n');
  printIn(style, withBreak);
}

void flushOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) noteWriteError();
}

void printError(std::string_view text) {
  flushOutput();
  // Failures writing standard error are not recorded in writeErrno.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Expected<void> finishOutput() {
  flushOutput();
  // A failure seen only in the stream's error flag is reported as EIO.
  if (writeErrno == 0 && std::ferror(stdout)) writeErrno = EIO;
  if (writeErrno != 0) return fail(errnoError("write /dev/stdout", writeErrno));
  return {};
}

}  // namespace tolvik::base
