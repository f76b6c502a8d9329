#include "base/text.h"

#include <gtest/gtest.h>

namespace tolvik::base {
namespace {

struct CaseMapping {
  std::string input, lower, upper;
};

TEST(TextCase, MapsEachCodePointSimply) {
  // clang-format off
  const CaseMapping cases[] = {
      {"Vim-9.0_X", "vim-9.0_x", "VIM-9.0_X"},
      {"ÄÖÜ äöü", "äöü äöü", "ÄÖÜ ÄÖÜ"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ", "ΣΊΣΥΦΟΣ"},        // no final-sigma context rule
      {"straße", "straße", "STRAßE"},            // ß has no simple upper-case form
      {"ǅ", "ǆ", "Ǆ"},                          // title case letter
      {"\u212A", "k", "\u212A"},                 // Kelvin sign lowers to k
      {"İ", "i", "İ"},
      {"中文软件包", "中文软件包", "中文软件包"},
      {"a\xff" "B\xc3", "a\xff" "b\xc3", "A\xff" "B\xc3"},  // invalid bytes pass through
      {"\xed\xa0\x80Q", "\xed\xa0\x80q", "\xed\xa0\x80Q"},  // encoded surrogate is invalid
      {"", "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(toLower(c.input), c.lower) << c.input;
    EXPECT_EQ(toUpper(c.input), c.upper) << c.input;
  }
}

TEST(TextCase, EqualFoldFollowsSimpleCaseFolding) {
  struct FoldCase {
    std::string a, b;
    bool equal;
  };
  // clang-format off
  const FoldCase cases[] = {
      {"Nginx", "nGINX", true},
      {"\u212A", "k", true},         // Kelvin sign
      {"\u212A", "K", true},
      {"\u017F", "s", true},         // long s
      {"\u017F", "S", true},
      {"σ", "ς", true},              // final sigma
      {"Σ", "ς", true},
      {"ß", "ẞ", true},              // capital sharp s folds to ß
      {"ß", "ss", false},            // full folding would say yes; simple says no
      {"ß", "SS", false},
      {"İ", "i", false},             // Turkic-only foldings
      {"ı", "i", false},
      {"ı", "I", false},
      {"ǅ", "Ǆ", true},
      {"ǅ", "ǆ", true},
      {"ÄB", "äb", true},
      {"ab", "abc", false},
      {"", "", true},
      {"a\xff", "A\xff", true},      // equal invalid bytes
      {"\xff", "\xfe", false},
      {"\xc3", "Ã", false},          // invalid byte never equals a code point
      {"中", "中", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(TextSpace, IsUnicodeWhiteSpace) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(isSpace(c)) << std::hex << unsigned(c);
  }
  // Zero width space, byte order mark, separator-like controls are not white space.
  for (char32_t c : {U'a', U'\0', U'\u200B', U'\uFEFF', U'\u001C', U'\u180E', U'\u2060'}) {
    EXPECT_FALSE(isSpace(c)) << std::hex << unsigned(c);
  }
}

TEST(TextSpace, TrimAndFields) {
  EXPECT_EQ(trimSpace("\u3000 vim\u00A0\t\n"), "vim");
  EXPECT_EQ(trimSpace(" a b "), "a b");
  EXPECT_EQ(trimSpace(" \u2003 "), "");
  EXPECT_EQ(trimSpace("\xff "), "\xff");
  EXPECT_EQ(trimSpace(""), "");

  EXPECT_EQ(fields("  a\u3000b\t\tc \n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fields("中文\u00A0包"), (std::vector<std::string>{"中文", "包"}));
  EXPECT_EQ(fields(" \t "), std::vector<std::string>{});
  EXPECT_EQ(fields("one"), std::vector<std::string>{"one"});
}

TEST(TextWidth, CountsCodePointsAndPads) {
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("abc"), 3u);
  EXPECT_EQ(codePointCount("中文"), 2u);
  EXPECT_EQ(codePointCount("✅ ok"), 4u);
  EXPECT_EQ(codePointCount("a\xff\xfe"
                           "b"),
            4u);                                       // each invalid byte counts once
  EXPECT_EQ(codePointCount("\xe4\xb8"), 2u);           // truncated sequence: two bytes
  EXPECT_EQ(codePointCount("\xc0\x80"), 2u);           // overlong form is invalid
  EXPECT_EQ(codePointCount("\x1b[36mx\x1b[0m"), 10u);  // escape sequences count

  EXPECT_EQ(padRight("vim", 6), "vim   ");
  EXPECT_EQ(padRight("中文", 4), "中文  ");
  EXPECT_EQ(padRight("toolong", 3), "toolong");
  EXPECT_EQ(padRight("", 2), "  ");
  EXPECT_EQ(padRight("\xff", 2), "\xff ");
}

struct TailCase {
  const char* label;
  std::string text;
  std::size_t lines;
  std::size_t bytes;
  std::string tail;
};

class LastLines : public testing::TestWithParam<TailCase> {};

TEST_P(LastLines, KeepsTheEnd) {
  EXPECT_EQ(lastLines(GetParam().text, GetParam().lines, GetParam().bytes), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastLines,
                         testing::Values(TailCase{"empty", "", 2, 100, ""},
                                         TailCase{"fewer_lines", "a\nb\n", 3, 100, "a\nb\n"},
                                         TailCase{"exactly_the_lines", "a\nb\n", 2, 100, "a\nb\n"},
                                         TailCase{"more_lines", "a\nb\nc\n", 2, 100, "b\nc\n"},
                                         TailCase{"no_final_break", "a\nb\nc", 2, 100, "b\nc"},
                                         TailCase{"empty_lines_count", "a\n\n\n", 2, 100, "\n\n"},
                                         TailCase{"bytes_cut_a_line", "abcdef\n", 5, 4, "def\n"},
                                         // The cut would fall inside 中 (3 bytes): it starts after it.
                                         TailCase{"whole_characters", "中文\n", 5, 5, "文\n"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvik::base
