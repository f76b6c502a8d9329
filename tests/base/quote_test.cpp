/*
 * Tests the text-display helpers. quote and quoteChar produce double- and single-quoted literals
 * with escapes. formatList and quoteListBackquoted render bracketed lists. visible, shownAsIs and
 * visibleLines make control characters readable. Each case compares the result for a fixed input
 * with a fixed string.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace tolvik::base {
namespace {

TEST(TextQuote, QuotesLikePercentQ) {
  const std::pair<std::string, std::string> cases[] = {
      {"vim", R"("vim")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"bad\xff", R"("bad\xff")"},
      {"中文 软件包 ✅", "\"中文 软件包 ✅\""},
      {"é\u0301", "\"é\u0301\""},  // combining mark stays
      {"it's", "\"it's\""},
      {"\u00A0\u3000", R"("\u00a0\u3000")"},  // non-ASCII spaces are escaped
      {"\u200B\uFEFF", R"("\u200b\ufeff")"},  // format characters
      {"\u0085", R"("\u0085")"},              // C1 control
      {"\U000E0001", R"("\U000e0001")"},      // format character beyond the BMP
      {"\U0001F600", "\"\U0001F600\""},       // emoji is a symbol
  };
  for (const auto& [input, quoted] : cases) EXPECT_EQ(quote(input), quoted) << input;
}

TEST(TextQuote, QuotesSingleCharacters) {
  EXPECT_EQ(quoteChar(U'x'), "'x'");
  EXPECT_EQ(quoteChar(U'\''), R"('\'')");
  EXPECT_EQ(quoteChar(U'"'), "'\"'");
  EXPECT_EQ(quoteChar(U'\\'), R"('\\')");
  EXPECT_EQ(quoteChar(U'\n'), R"('\n')");
  EXPECT_EQ(quoteChar(U'中'), "'中'");
  EXPECT_EQ(quoteChar(U'\x01'), R"('\x01')");
  // 0xD800 is a surrogate, not a valid code point, so it is shown as U+FFFD.
  EXPECT_EQ(quoteChar(char32_t(0xD800)), "'\uFFFD'");
}

TEST(TextQuote, FormatsLists) {
  EXPECT_EQ(formatList({}), "[]");
  EXPECT_EQ(formatList({"a"}), "[a]");
  // formatList joins items with single spaces and no quoting. "b c" therefore reads like two
  // items, and the empty item leaves only a trailing space before the bracket.
  EXPECT_EQ(formatList({"a", "b c", ""}), "[a b c ]");

  EXPECT_EQ(quoteListBackquoted({}), "[]");
  EXPECT_EQ(quoteListBackquoted({"list", "info"}), "[`list` `info`]");
  EXPECT_EQ(quoteListBackquoted({"say \"x\"", "中文"}), "[`say \"x\"` `中文`]");
  // An item falls back to quote's double-quoted form when it contains a backquote, a control
  // character or invalid UTF-8. The empty item becomes two backquotes.
  EXPECT_EQ(quoteListBackquoted({"a`b", "tab\there", "\xff", ""}), R"(["a`b" "tab\there" "\xff" ``])");
}

TEST(TextVisible, WritesEveryControlCharacterVisibly) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"vim 9.0 编辑器 ✅", "vim 9.0 编辑器 ✅"},                       // clean text stays as it is
      {R"(sed 's/\//x/' "q" \x1b)", R"(sed 's/\//x/' "q" \x1b)"},      // backslashes and quotes stay
      {"\r\x1b[2K    → mkdir -p /opt/tool", R"(\r\x1b[2K    → mkdir -p /opt/tool)"},
      {"a\nb\tc", R"(a\nb\tc)"},
      {std::string("\0\a\b\v\f\x1f\x7f", 7), R"(\x00\x07\x08\x0b\x0c\x1f\x7f)"},
      {"\u0085\u009b2J\u00a0", R"(\u0085\u009b2J)" "\u00a0"},           // C1 escaped, U+00A0 kept
      {"bad\xff\xc3 \x9b[2J", R"(bad\xff\xc3 \x9b[2J)"},               // not UTF-8: byte by byte
      {"", ""},
  };
  // clang-format on
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(visible(input), shown) << quote(input);
    // shownAsIs must agree with visible: it is true exactly when visible returns its input
    // unchanged.
    EXPECT_EQ(shownAsIs(input), shown == input) << quote(input);
  }
  // Byte sequences that look like UTF-8 but are not: changed when shown.
  for (const char* odd : {"À¯", "í ", "ô", "aä¸"}) {
    // These byte strings are checked only for that agreement, not against a fixed output.
    EXPECT_EQ(shownAsIs(odd), visible(odd) == odd) << quote(odd);
  }
}

TEST(TextVisible, KeepsTheLineBreaksAndTabsOfAMessageWhenAsked) {
  EXPECT_EQ(visibleLines("软件包 [x\x1b[2J] 不存在\n提示: a, b"), "软件包 [x\\x1b[2J] 不存在\n提示: a, b");
  // visibleLines keeps \n and \t but still escapes \r, so a CRLF ending shows its carriage return.
  EXPECT_EQ(visibleLines("a\r\n\tb\x1b"), "a\\r\n\tb\\x1b");
}

}  // namespace
}  // namespace tolvik::base
