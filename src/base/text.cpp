#include "base/text.h"

#include <algorithm>

#include <utf8proc.h>

#include "base/utf8.h"

namespace tolvik::base {
namespace {

bool isAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <class Map>
std::string mapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  forEachRune(text, [&](const Rune& rune, std::size_t pos) {
    if (rune.valid) {
      appendRune(out, map(rune.value));
    } else {
      out.push_back(text[pos]);
    }
  });
  return out;
}

char32_t simpleLower(char32_t c) { return char32_t(utf8proc_tolower(utf8proc_int32_t(c))); }
// utf8proc maps ß to the capital sharp s; the Unicode simple mapping keeps ß
// (its upper case is "SS", which is no single code point).
char32_t simpleUpper(char32_t c) {
  if (c == U'ß') return c;
  return char32_t(utf8proc_toupper(utf8proc_int32_t(c)));
}

// Simple case folding derived from the simple mappings: upper then lower maps
// every member of a case class (k, K, KELVIN SIGN; s, S, LONG S; the three
// sigmas) onto one representative. The dotted capital I and the dotless small
// i fold only in Turkic languages, so they stay on their own. Checked against
// the simple foldings of the Unicode data for every code point.
char32_t simpleFold(char32_t c) {
  if (c == U'\u0130' || c == U'\u0131') return c;
  return simpleLower(simpleUpper(c));
}

}  // namespace

std::string toLower(std::string_view text) {
  // Most names are ASCII, whose lower case needs no decoding.
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return mapRunes(text, simpleLower);
}
std::string toUpper(std::string_view text) { return mapRunes(text, simpleUpper); }

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Rune x = decodeRune(a, i);
    Rune y = decodeRune(b, j);
    if (x.valid != y.valid) return false;
    if (x.value != y.value && (!x.valid || simpleFold(x.value) != simpleFold(y.value))) return false;
    i += x.size;
    j += y.size;
  }
  return i == a.size() && j == b.size();
}

bool isSpace(char32_t c) {
  // clang-format off
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case U'\u0085': case U'\u00A0': case U'\u1680': case U'\u2028': case U'\u2029':
    case U'\u202F': case U'\u205F': case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
  // clang-format on
}

namespace {

bool isSpaceRune(const Rune& rune) { return rune.valid && isSpace(rune.value); }

}  // namespace

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  forEachRune(text, [&](const Rune& rune, std::size_t pos) {
    if (isSpaceRune(rune)) return;
    if (begin == text.size()) begin = pos;
    end = pos + rune.size;
  });
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

std::vector<std::string> fields(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = std::string_view::npos;
  forEachRune(text, [&](const Rune& rune, std::size_t pos) {
    if (!isSpaceRune(rune)) {
      if (start == std::string_view::npos) start = pos;
      return;
    }
    if (start != std::string_view::npos) words.emplace_back(text.substr(start, pos - start));
    start = std::string_view::npos;
  });
  if (start != std::string_view::npos) words.emplace_back(text.substr(start));
  return words;
}

std::size_t codePointCount(std::string_view text) {
  if (isAscii(text)) return text.size();  // one byte, one code point
  std::size_t count = 0;
  forEachRune(text, [&](const Rune&, std::size_t) { ++count; });
  return count;
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t count = codePointCount(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string rule(std::size_t width) {
  std::string line;
  for (std::size_t i = 0; i < width; ++i) line += "─";
  return line;
}

std::string lastLines(std::string_view text, std::size_t maxLines, std::size_t maxBytes) {
  // A final line break ends the last line; it does not start another one.
  std::size_t start = text.size() - (text.ends_with('\n') ? 1 : 0);
  std::size_t lines = 0;
  while (lines < maxLines) {
    std::size_t lineBreak = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
    if (lineBreak == std::string_view::npos) break;
    start = lineBreak;
    ++lines;
  }
  std::string_view tail = lines == maxLines ? text.substr(start + 1) : text;
  if (tail.size() > maxBytes) tail.remove_prefix(tail.size() - maxBytes);
  while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) tail.remove_prefix(1);
  return std::string(tail);
}

std::string formatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += items[i];
  }
  out.push_back(']');
  return out;
}

}  // namespace tolvik::base
