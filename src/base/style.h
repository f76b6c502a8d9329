#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// Console styles and the four ways of printing a styled text on standard
// output; the one place that writes tolvik's own standard output and standard error.
namespace tolvik::base {

enum class Style { Bold, Red, Green, Yellow, Cyan, Dim };

// Made once at start: styling is off when NO_COLOR is non-empty, TERM is
// "dumb", or standard output is not a terminal.
void initStyles();
bool stylesEnabled();
void setStylesEnabled(bool enabled);  // for tests

// Start sequence, value, the style's own end sequence (ESC[22m or ESC[0m).
std::string styled(Style style, std::string_view value);

// Plain text to standard output (buffered).
void print(std::string_view text);
// The two printers end a styled text differently, and both byte sequences
// are part of tolvik's styled output: printIn always ends with the full reset
// ESC[0m, after the text's own line breaks; printLine closes only its style
// (ESC[22m for bold) and then breaks the line, outside the style. Operators'
// terminal captures and the styled-output tests hold these bytes, so neither
// may be folded into the other.
// "in <style>": start, text, ESC[0m.
void printIn(Style style, std::string_view text);
// "in <style>, followed by a line break": start, text, own end, "\n".
void printLine(Style style, std::string_view text);
// "in <style> as a notice": as printIn, with a "\n" appended when missing.
void printNotice(Style style, std::string_view text);

// Writes to standard error after flushing standard output, so that the two
// streams keep their order on a terminal.
void printError(std::string_view text);

// Flushes standard output; call before a child process starts.
void flushOutput();
// Flushes standard output and reports the first write that failed since the
// start ("write /dev/stdout: REASON"), so the program can end with status 1.
Expected<void> finishOutput();

}  // namespace tolvik::base
