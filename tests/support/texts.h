#pragma once

#include <regex>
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

// The seconds of install outcome lines, "(12.3s)", become "(Ns)".
inline std::string withoutDurations(const std::string& text) {
  static const std::regex seconds(R"(\(\d+\.\ds\))");
  return std::regex_replace(text, seconds, "(Ns)");
}

// The line on standard error when `count` package folders were skipped for their manifest.
inline std::string skippedNotice(int count) {
  return "⚠  已跳过 " + std::to_string(count) + " 个清单无法使用的软件包文件夹, 运行 tolvik check 查看原因\n";
}

}  // namespace tolvik::test
