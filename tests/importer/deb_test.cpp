// Reading Debian control data: relation fields and the control paragraph.
#include "importer/deb.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tolvik::importer {
namespace {

// `title` names the case and `field` is the raw relation text given to the parser.
struct Relations {
  std::string title, field;
  std::string expected;  // groups joined by ", ", alternatives by " | ", as relationText writes them
};

// Shows the raw field when gtest prints a failing row.
void PrintTo(const Relations& row, std::ostream* out) { *out << row.field; }

// Renders groups the way rows expect them: a group of alternatives b and c followed by a is
// written "b | c, a".
std::string joined(const std::vector<Alternatives>& groups) {
  std::string text;
  for (const Alternatives& group : groups) text += (text.empty() ? "" : ", ") + alternativesText(Family::Deb, group);
  return text;
}

class DebRelations : public testing::TestWithParam<Relations> {};

// Rows check that the parser normalizes: spacing is added around operators, "<" is read as "<=",
// ":any"/":native" and [arch] or <profile> restrictions are dropped, continuation lines are
// joined, and names are lower-cased.
TEST_P(DebRelations, ParseIntoGroups) {
  auto groups = parseDebRelations(GetParam().field);
  ASSERT_TRUE(groups) << groups.error().message();
  EXPECT_EQ(joined(*groups), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DebRelations, testing::Values(
    Relations{"empty",               "",                                  ""},
    Relations{"plain",               "libc6",                             "libc6"},
    Relations{"versioned",           "libc6 (>= 2.34)",                   "libc6 (>= 2.34)"},
    Relations{"no spaces",           "libc6(>=2.34)",                     "libc6 (>= 2.34)"},
    Relations{"strictly less",       "a (<< 2)",                          "a (<< 2)"},
    Relations{"old less means le",   "a (< 2)",                           "a (<= 2)"},
    Relations{"alternatives",        "media-types | mime-support",        "media-types | mime-support"},
    Relations{"arch qualifier",      "perl:any, python3:native (>= 3)",   "perl, python3 (>= 3)"},
    Relations{"restrictions dropped", "a [amd64] <!nocheck>, b (<< 1) [i386]", "a, b (<< 1)"},
    Relations{"continuation lines",  "a,\n b,\n c",                       "a, b, c"},
    Relations{"names lower-cased",   "LibFoo",                            "libfoo"}),
    test::titleName<Relations>);
// clang-format on

TEST(DebRelationErrors, AnUnclosedVersionFails) {
  // A version without an operator fails too, not only an unclosed parenthesis.
  EXPECT_FALSE(parseDebRelations("a (>= 1"));
  EXPECT_FALSE(parseDebRelations("a (1.0)"));
}

// The name is lower-cased, the epoch stays in the version, Pre-Depends entries come before Depends
// in `depends`, the continued Depends line is joined, and only the first Description line becomes
// the summary.
TEST(DebControl, TakesNameVersionArchitectureSummaryAndBothDependsFields) {
  PackageMeta meta;
  auto parsed = parseDebControl(
      "Package: Vim\nVersion: 2:9.0-1\nArchitecture: amd64\nPre-Depends: dpkg (>= 1.15)\nDepends: vim-common,\n "
      "libc6\nProvides: editor\nDescription: Vi IMproved\n long text\n .\n more\n",
      meta);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(meta.name, "vim");
  EXPECT_EQ(meta.version, "2:9.0-1");
  EXPECT_EQ(meta.arch, "amd64");
  EXPECT_EQ(meta.summary, "Vi IMproved");
  EXPECT_EQ(joined(meta.depends), "dpkg (>= 1.15), vim-common, libc6");
  ASSERT_EQ(meta.provides.size(), 1u);
  EXPECT_EQ(meta.provides[0].name, "editor");
}

TEST(DebControl, AMissingVersionFails) {
  PackageMeta meta;
  auto parsed = parseDebControl("Package: vim\nArchitecture: amd64\n", meta);
  ASSERT_FALSE(parsed);
  // The error text must match exactly, including the field name as written.
  EXPECT_EQ(parsed.error().message(), "control 缺少字段 version");
}

}  // namespace
}  // namespace tolvik::importer
