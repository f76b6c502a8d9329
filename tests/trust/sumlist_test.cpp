/*
 * Tests the sum list. matchListed and listedUnder run against a fixed SumList, and FormatSumList's
 * text and escaping are checked exactly. ParseSumList must read that text back, or refuse a
 * malformed list with a message naming the line. Round trips check that formatting a parsed list
 * gives the same text as the list it came from.
 */
#include "trust/sumlist.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tolvik::trust {
namespace {

SumList sample() {
  SumList list;
  // Entries are kind, hash, mode and link target; os/ab shares the prefix os/a, so listedUnder has
  // to stop at the folder's own slash to leave it out.
  list.paths["os/a/install.sh"] = {Listed::Kind::File, std::string(64, 'a'), 0755, ""};
  list.paths["os/a/lib/x"] = {Listed::Kind::File, std::string(64, 'b'), 0644, ""};
  list.paths["os/a/link"] = {Listed::Kind::Link, "", 0, "install.sh"};
  list.paths["os/ab/package.yaml"] = {Listed::Kind::File, std::string(64, 'c'), 0644, ""};
  return list;
}

TEST(MatchListed, TellsUnlistedChangedAndRetypedPathsApart) {
  SumList list = sample();
  using K = Listed::Kind;
  // The observed path is given as kind, hash and link target with no mode. An unlisted path, a
  // different hash or link text, and a different kind each get their own message.
  EXPECT_TRUE(matchListed(list, "os/a/install.sh", {K::File, std::string(64, 'a'), ""}).has_value());
  EXPECT_TRUE(matchListed(list, "os/a/link", {K::Link, "", "install.sh"}).has_value());
  EXPECT_EQ(matchListed(list, "os/a/new", {K::File, "x", ""}).error().message(), "文件不在签名清单中: os/a/new");
  EXPECT_EQ(matchListed(list, "os/a/lib/x", {K::File, std::string(64, 'a'), ""}).error().message(),
            "文件内容与签名清单不符: os/a/lib/x");
  EXPECT_EQ(matchListed(list, "os/a/link", {K::Link, "", "lib/x"}).error().message(),
            "文件内容与签名清单不符: os/a/link");
  EXPECT_EQ(matchListed(list, "os/a/install.sh", {K::Link, "", "x"}).error().message(),
            "文件类型与签名清单不符: os/a/install.sh");
}

TEST(ListedUnder, TakesOnlyTheFolderNotItsNamesakes) {
  // Results come in path order, and os/ab/package.yaml stays out though its path starts with os/a.
  EXPECT_EQ(listedUnder(sample(), "os/a"), (std::vector<std::string>{"os/a/install.sh", "os/a/lib/x", "os/a/link"}));
  EXPECT_TRUE(listedUnder(sample(), "os/none").empty());
}

std::string hash(char c) { return std::string(64, c); }

TEST(FormatSumList, WritesHeadersLinksModesThenSumsInPathOrder) {
  SumList list = sample();
  list.serial = 12;
  list.expires = "2027-06-30";
  // Only install.sh, at 0755, gets a mode line, and the 0644 files get none. The link has a
  // tab-separated link line and no hash line. Hashes follow in path order with two spaces before
  // the name.
  EXPECT_EQ(FormatSumList(list),
            "# tolvik-sums 1\n"
            "# serial 12\n"
            "# expires 2027-06-30\n"
            "# mode 0755 os/a/install.sh\n"
            "# link os/a/link\tinstall.sh\n" +
                hash('a') + "  os/a/install.sh\n" + hash('b') + "  os/a/lib/x\n" + hash('c') +
                "  os/ab/package.yaml\n");
}

TEST(FormatSumList, EscapesNamesAsSha256sumDoes) {
  SumList list;
  list.expires = "2027-06-30";
  list.paths["a\\b"] = {Listed::Kind::File, hash('1'), 0600, ""};
  list.paths["c\nd"] = {Listed::Kind::File, hash('2'), 0644, ""};
  list.paths["e\tf"] = {Listed::Kind::Link, "", 0, "g h\n"};
  // As sha256sum does, a backslash doubles, a newline becomes backslash-n and an escaped hash line
  // starts with a backslash. In link lines the tab in a name and the newline in a target are
  // escaped too.
  EXPECT_EQ(FormatSumList(list),
            "# tolvik-sums 1\n# serial 0\n# expires 2027-06-30\n"
            "# mode 0600 a\\\\b\n"
            "# link e\\tf\tg h\\n\n"
            "\\" +
                hash('1') +
                "  a\\\\b\n"
                "\\" +
                hash('2') + "  c\\nd\n");
  auto back = ParseSumList(FormatSumList(list));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(FormatSumList(*back), FormatSumList(list));
  EXPECT_EQ(back->paths.at("e\tf").target, "g h\n");
  EXPECT_EQ(back->paths.at("a\\b").mode, 0600U);
}

TEST(ParseSumList, ReadsBackWhatWasWritten) {
  SumList list = sample();
  // The largest 64-bit serial, 2^64 − 1, must survive the round trip through text unchanged.
  list.serial = 18446744073709551615ULL;
  list.expires = "2030-01-01";
  auto back = ParseSumList(FormatSumList(list));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->serial, list.serial);
  EXPECT_EQ(back->expires, "2030-01-01");
  EXPECT_EQ(back->paths.size(), 4U);
  EXPECT_EQ(back->paths.at("os/a/install.sh").mode, 0755U);
  EXPECT_EQ(back->paths.at("os/a/lib/x").mode, 0644U);
  EXPECT_EQ(back->paths.at("os/a/link").kind, Listed::Kind::Link);
  EXPECT_EQ(FormatSumList(*back), FormatSumList(list));
}

struct BadList {
  std::string title;
  std::string text;
  std::string message;
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.title; }

class ParseRejects : public testing::TestWithParam<BadList> {};

TEST_P(ParseRejects, NamingTheLine) {
  auto parsed = ParseSumList(GetParam().text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), GetParam().message);
}

const std::string head = "# tolvik-sums 1\n# serial 3\n# expires 2027-06-30\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, ParseRejects, testing::Values(
    BadList{"unknown format", "# tolvik-sums 2\n# serial 3\n# expires 2027-06-30\n", "签名清单第 1 行格式不对"},
    BadList{"no expiry", "# tolvik-sums 1\n# serial 3\n", "签名清单缺少格式、序号或有效期"},
    BadList{"two serials", head + "# serial 4\n", "签名清单第 4 行格式不对"},
    BadList{"a serial that is no number", "# tolvik-sums 1\n# serial -3\n", "签名清单第 2 行格式不对"},
    BadList{"a date that is no date", "# tolvik-sums 1\n# serial 3\n# expires 2027-6-30\n", "签名清单第 3 行格式不对"},
    BadList{"an unknown comment", head + "# note hello\n", "签名清单第 4 行格式不对"},
    BadList{"a short hash", head + std::string(63, 'a') + "  x\n", "签名清单第 4 行格式不对"},
    BadList{"an upper-case hash", head + std::string(64, 'A') + "  x\n", "签名清单第 4 行格式不对"},
    BadList{"one space", head + std::string(64, 'a') + " x\n", "签名清单第 4 行格式不对"},
    BadList{"a path out of the root", head + std::string(64, 'a') + "  ../x\n", "签名清单第 4 行格式不对"},
    BadList{"an absolute path", head + std::string(64, 'a') + "  /etc/passwd\n", "签名清单第 4 行格式不对"},
    BadList{"an unclean path", head + std::string(64, 'a') + "  a//b\n", "签名清单第 4 行格式不对"},
    BadList{"a path twice", head + std::string(64, 'a') + "  x\n" + std::string(64, 'b') + "  x\n", "签名清单第 5 行格式不对"},
    BadList{"a link and a file", head + "# link x\ty\n" + std::string(64, 'b') + "  x\n", "签名清单第 5 行格式不对"},
    BadList{"a mode above 0777", head + "# mode 4755 x\n", "签名清单第 4 行格式不对"},
    BadList{"a mode without a sum", head + "# mode 0755 x\n", "签名清单中的文件没有校验和: x"},
    BadList{"a bad escape", head + "\\" + std::string(64, 'a') + "  a\\qb\n", "签名清单第 4 行格式不对"},
    BadList{"no last line break", head + std::string(64, 'a') + "  x", "签名清单第 4 行没有换行符"}),
    test::titleName<BadList>);
// clang-format on

}  // namespace
}  // namespace tolvik::trust
