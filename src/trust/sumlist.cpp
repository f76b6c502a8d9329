/*
 * Turns a list of sums into the text of ROOT/SHA256SUMS and back, and holds found paths against a
 * parsed list. FormatSumList writes the header lines, then "#" lines for links and non-default
 * modes, then sha256sum-style hash lines, all in map order, so the same list always gives the same
 * bytes. ParseSumList feeds each newline-ended line to readLine, which merges the mode line and
 * hash line of one path into a single Listed entry. It then requires every header exactly once and
 * a hash for every file. matchListed, listedUnder and missingListed serve a caller comparing a
 * scanned tree with the parsed list.
 */
#include "trust/sumlist.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/path.h"
#include "base/sha256.h"

namespace tolvik::trust {

// The kind is checked before content, so a link standing where a file is listed never reaches a
// hash comparison; files compare only sha256 and links only target.
base::Expected<void> matchListed(const SumList& list, const std::string& relPath, const Found& found) {
  auto it = list.paths.find(relPath);
  if (it == list.paths.end()) return base::fail("文件不在签名清单中: " + relPath);
  const Listed& listed = it->second;
  if (listed.kind != found.kind) return base::fail("文件类型与签名清单不符: " + relPath);
  bool same = listed.kind == Listed::Kind::File ? listed.sha256 == found.sha256 : listed.target == found.target;
  if (!same) return base::fail("文件内容与签名清单不符: " + relPath);
  return {};
}

std::vector<std::string> listedUnder(const SumList& list, const std::string& relDir) {
  std::string prefix = relDir + "/";
  std::vector<std::string> paths;
  // The map is sorted bytewise, so every key with the prefix follows lower_bound in one run: for
  // relDir "a/b" the prefix "a/b/" takes "a/b/c" but not "a/b.c", which sorts before it since '.'
  // is below '/', nor "a/b" itself.
  for (auto it = list.paths.lower_bound(prefix); it != list.paths.end() && it->first.starts_with(prefix); ++it)
    paths.push_back(it->first);
  return paths;
}

base::Error missingListed(const std::string& relPath) { return base::Error("签名清单中的文件不存在: " + relPath); }

}  // namespace tolvik::trust

namespace tolvik::trust {
namespace {

constexpr std::string_view formatLine = "# tolvik-sums ";

// Escapes for "#" lines; `hashLine` keeps tab as it is, as sha256sum does.
std::string escapePath(std::string_view path, bool hashLine) {
  std::string out;
  // Backslash, newline and carriage return each become a two-character escape that unescapePath
  // turns back; tab is escaped only in "#" lines, where a raw tab separates a link from its
  // target.
  for (char c : path) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t' && !hashLine)
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Tab is not in this set: a hash line holding a tab is written plainly, which matches escapePath's
// hashLine mode.
bool needsEscape(std::string_view path) { return path.find_first_of("\\\n\r") != std::string_view::npos; }

std::optional<std::string> unescapePath(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash that ends the text, or one followed by anything but a backslash, n, r or t,
    // makes the whole path unreadable rather than being kept literally.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string octal(unsigned mode) {
  char text[8];
  // Only the low twelve bits are printed, zero-padded to four digits: 0644 gives "0644", the width
  // readLine expects at offset 7.
  std::snprintf(text, sizeof text, "%04o", mode & 07777U);
  return text;
}

bool isDate(std::string_view text) {
  // Only the shape is checked (four digits, dash, two digits, dash, two digits); the numbers are
  // not checked as a calendar date.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

template <class Number>
std::optional<Number> parseNumber(std::string_view text, int base) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Fails on empty text, on any character from_chars leaves unconsumed (a leading space or plus, a
  // trailing letter) and on a value out of range for Number.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A path as it may stand in a list: relative, clean, not empty.
bool isListablePath(std::string_view path) {
  // A path must already equal its cleaned form, and may not be absolute, "." or start with "..",
  // so each listed path names a place below the root.
  return !path.empty() && path.front() != '/' && base::cleanPath(path) == path && path != "." &&
         !path.starts_with("../") && path != "..";
}

// Which header lines a list has shown; each must come exactly once.
struct Headers {
  bool format = false, serial = false, expires = false;
};

// std::exchange marks the header as seen and returns the previous flag: true the first time, false
// on a repeat, which fails the line.
bool once(bool& seen) { return !std::exchange(seen, true); }

// Reads one line into `list`; false when the line is not one a list holds.
bool readLine(std::string_view line, SumList& list, Headers& seen) {
  // A new key starts as a default File with mode 0644 and no hash. A path seen twice is allowed
  // only when both lines describe a file, so a second hash, a second link, or a link beside a file
  // line fails.
  auto add = [&](std::optional<std::string> path, Listed listed) {
    if (!path || !isListablePath(*path)) return false;
    auto [it, added] = list.paths.try_emplace(*path);
    if (!added && (it->second.kind != Listed::Kind::File || listed.kind != Listed::Kind::File)) return false;
    if (listed.kind == Listed::Kind::Link)
      it->second = std::move(listed);
    else if (listed.sha256.empty())
      it->second.mode = listed.mode;
    else if (it->second.sha256.empty())
      it->second.sha256 = listed.sha256;
    else
      return false;
    return true;
  };
  // Only format 1 is accepted; any other number fails the line.
  if (line.starts_with(formatLine)) {
    auto format = parseNumber<int>(line.substr(formatLine.size()), 10);
    if (!format || *format != 1) return false;
    list.format = *format;
    return once(seen.format);
  }
  if (line.starts_with("# serial ")) {
    auto serial = parseNumber<std::uint64_t>(line.substr(9), 10);
    if (!serial) return false;
    list.serial = *serial;
    return once(seen.serial);
  }
  if (line.starts_with("# expires ")) {
    list.expires = line.substr(10);
    return isDate(list.expires) && once(seen.expires);
  }
  if (line.starts_with("# mode ")) {
    // The layout is "# mode " (7 bytes), four octal digits at 7..10, a space at 11, then the path
    // from 12; a size above 12 keeps the path non-empty. "0755" parses to 493 and passes, while
    // anything above 0777, such as setuid bits, fails.
    auto mode = line.size() > 12 && line[11] == ' ' ? parseNumber<unsigned>(line.substr(7, 4), 8) : std::nullopt;
    if (!mode || *mode > 0777) return false;
    return add(unescapePath(line.substr(12)), Listed{Listed::Kind::File, "", *mode, ""});
  }
  if (line.starts_with("# link ")) {
    std::string_view rest = line.substr(7);
    // The first raw tab splits path from target; this holds because escapePath writes any tab
    // inside either as "\t".
    std::size_t tab = rest.find('\t');
    auto target = tab == std::string_view::npos ? std::nullopt : unescapePath(rest.substr(tab + 1));
    if (!target || target->empty()) return false;
    return add(unescapePath(rest.substr(0, tab)), Listed{Listed::Kind::Link, "", 0, *target});
  }
  // A leading backslash, as sha256sum writes it, marks a hash line whose path is escaped;
  // otherwise the path is taken byte for byte.
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  // The line needs 64 hex digits, then two spaces or space-star (sha256sum's binary marker), then
  // a path of at least one byte, hence the minimum of 67.
  if (line.size() < 67 || !base::isSha256Hex(line.substr(0, 64)) || (line.substr(64, 2) != "  " && line.substr(64, 2) != " *"))
    return false;
  std::string_view path = line.substr(66);
  return add(escaped ? unescapePath(path) : std::optional<std::string>(path),
             Listed{Listed::Kind::File, std::string(line.substr(0, 64)), 0, ""});
}

}  // namespace

std::string FormatSumList(const SumList& list) {
  std::string text = std::string(formatLine) + std::to_string(list.format) + "\n# serial " +
                     std::to_string(list.serial) + "\n# expires " + list.expires + "\n";
  // Links and non-0644 modes go first as "#" lines and hash lines come in a second pass, so the
  // hash lines form one block after all "#" lines.
  for (const auto& [path, listed] : list.paths) {
    if (listed.kind == Listed::Kind::Link)
      text += "# link " + escapePath(path, false) + "\t" + escapePath(listed.target, false) + "\n";
    else if (listed.mode != 0644)
      text += "# mode " + octal(listed.mode) + " " + escapePath(path, false) + "\n";
  }
  for (const auto& [path, listed] : list.paths) {
    if (listed.kind != Listed::Kind::File) continue;
    if (needsEscape(path))
      text += "\\" + listed.sha256 + "  " + escapePath(path, true) + "\n";
    else
      text += listed.sha256 + "  " + path + "\n";
  }
  return text;
}

base::Expected<SumList> ParseSumList(std::string_view text) {
  SumList list;
  list.expires.clear();
  Headers seen;
  std::size_t number = 0;
  // Every line, the last one included, must end in "\n"; empty text skips the loop and then fails
  // the header check.
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return base::fail("签名清单第 " + std::to_string(number) + " 行没有换行符");
    if (!readLine(text.substr(0, end), list, seen))
      return base::fail("签名清单第 " + std::to_string(number) + " 行格式不对");
    text.remove_prefix(end + 1);
  }
  if (!seen.format || !seen.serial || !seen.expires) return base::fail("签名清单缺少格式、序号或有效期");
  // A mode line with no matching hash line leaves a File with an empty hash, which can only be
  // caught here, after all lines are read.
  for (const auto& [path, listed] : list.paths) {
    if (listed.kind == Listed::Kind::File && listed.sha256.empty())
      return base::fail("签名清单中的文件没有校验和: " + path);
  }
  return list;
}

}  // namespace tolvik::trust
