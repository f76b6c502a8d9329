#pragma once

#include <string>

// Pieces of tolvik's output that many expected texts share.
namespace tolvik::test {

// A table or section rule: `width` box-drawing lines and a line break.
inline std::string rule(int width) {
  std::string line;
  for (int i = 0; i < width; ++i) line += "─";
  return line + "\n";
}

// Standard error of a run that fails with `message`: the error line, then
// the message again as the program's last word.
inline std::string errorReport(const std::string& message) { return "Error: " + message + "\n" + message + "\n"; }

}  // namespace tolvik::test
