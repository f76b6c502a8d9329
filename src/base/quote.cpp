/*
 * Builds the quoted, escaped and terminal-safe forms of texts by decoding them rune by rune with
 * forEachRune. Each valid code point is either kept or replaced by a backslash escape, and each
 * invalid byte gets one \xNN escape. quote and quoteChar share appendEscaped, which escapes
 * everything that is not printable. visible and visibleLines share visibleKeeping, which escapes
 * only control characters, and shownAsIs predicts whether that changes a text.
 */
#include "base/quote.h"

#include <algorithm>

#include <utf8proc.h>

#include "base/text.h"
#include "base/utf8.h"

namespace tolvik::base {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t c) {
  // The space is category Zs, outside the range below, so it is admitted by itself; other spaces
  // such as U+00A0 are escaped.
  if (c == U' ') return true;
  auto category = utf8proc_category(utf8proc_int32_t(c));
  // Relies on utf8proc's category order: unassigned (Cn) comes before Lu, and separators and the
  // other C categories come after So.
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

void appendHex(std::string& out, char32_t value, int digits) {
  // Writes exactly `digits` digits, most significant first: value 0x7 with 2 digits shifts by 4
  // then 0 and gives "07".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hexDigits[(value >> shift) & 0xF]);
}

void appendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  appendHex(out, byte, 2);
}

void appendEscaped(std::string& out, char32_t c, char32_t quoteMark) {
  // Checked before isPrintable because both the quote mark and the backslash are printable; both
  // are ASCII, so char(c) keeps them whole.
  if (c == quoteMark || c == U'\\') {
    out.push_back('\\');
    out.push_back(char(c));
    return;
  }
  if (isPrintable(c)) {
    appendRune(out, c);
    return;
  }
  switch (c) {
    case U'\a': out += "\\a"; return;
    case U'\b': out += "\\b"; return;
    case U'\f': out += "\\f"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\v': out += "\\v"; return;
    default: break;
  }
  if (c < U' ' || c == U'\x7f') {
    appendByteEscape(out, static_cast<unsigned char>(c));
  } else if (c <= U'\uFFFF') {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

// C0, DEL and the C1 range U+0080 to U+009F.
bool isControl(char32_t c) { return c < U' ' || (c >= U'\x7f' && c <= U'\x9f'); }

// Line breaks and tabs are written as they are when `layout` is set.
std::string visibleKeeping(std::string_view text, bool layout) {
  std::string out;
  out.reserve(text.size());
  forEachRune(text, [&](const Rune& rune, std::size_t) {
    if (!rune.valid) {
      appendByteEscape(out, static_cast<unsigned char>(rune.value));
    } else if (!isControl(rune.value) || (layout && (rune.value == U'\n' || rune.value == U'\t'))) {
      appendRune(out, rune.value);
    } else if (rune.value == U'\n') {
      out += "\\n";
    } else if (rune.value == U'\r') {
      out += "\\r";
    } else if (rune.value == U'\t') {
      out += "\\t";
    } else if (rune.value <= U'\x7f') {
      appendByteEscape(out, static_cast<unsigned char>(rune.value));
    } else {
      out += "\\u";
      appendHex(out, rune.value, 4);
    }
  });
  return out;
}

bool canBackquote(std::string_view text) {
  bool ok = true;
  forEachRune(text, [&](const Rune& rune, std::size_t) {
    // forEachRune visits every rune, so a single invalid byte, back quote or non-printable
    // anywhere makes the item double-quoted.
    if (!rune.valid || rune.value == U'`' || !isPrintable(rune.value)) ok = false;
  });
  return ok;
}

std::string backquoteOrQuote(std::string_view item) {
  if (!canBackquote(item)) return quote(item);
  return "`" + std::string(item) + "`";
}

}  // namespace

// A text a"b followed by a line break becomes "a\"b\n", outer quotes included.
std::string quote(std::string_view text) {
  std::string out = "\"";
  forEachRune(text, [&](const Rune& rune, std::size_t) {
    if (rune.valid) {
      appendEscaped(out, rune.value, U'"');
    } else {
      appendByteEscape(out, static_cast<unsigned char>(rune.value));
    }
  });
  out.push_back('"');
  return out;
}

std::string quoteChar(char32_t codePoint) {
  // Not a Unicode scalar value: shown as the replacement character.
  if (!utf8proc_codepoint_valid(utf8proc_int32_t(codePoint))) codePoint = U'\uFFFD';
  std::string out = "'";
  appendEscaped(out, codePoint, U'\'');
  out.push_back('\'');
  return out;
}

std::string quoteListBackquoted(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  // {"a", "b`c"} gives [`a` "b`c"], because the back quote forces quote().
  for (const std::string& item : items) quoted.push_back(backquoteOrQuote(item));
  return formatList(quoted);
}

std::string visible(std::string_view text) { return visibleKeeping(text, false); }

bool shownAsIs(std::string_view text) {
  // Printable ASCII has nothing to escape, so no decoding is needed.
  if (std::ranges::all_of(text, [](char ch) { return ch >= ' ' && ch < '\x7f'; })) return true;
  bool same = true;
  // Mirrors visibleKeeping with layout off: any invalid byte or control character would be escaped
  // and make the text differ.
  forEachRune(text, [&](const Rune& rune, std::size_t) { same = same && rune.valid && !isControl(rune.value); });
  return same;
}

std::string visibleLines(std::string_view text) { return visibleKeeping(text, true); }

}  // namespace tolvik::base
