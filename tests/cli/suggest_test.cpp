// Edit distance and the "Did you mean this?" suggestions.
#include <gtest/gtest.h>

#include "cli/suggest.h"
#include "support/case_name.h"
#include "tree.h"

namespace tolvik::cli::test {
namespace {

// Checks editDistance on byte strings in both argument orders, and checks suggestions and
// suggestionText over the test Tree's root. Matches come back in the order the commands were
// attached, case is ignored, and a prefix counts. Help is never offered, and no match gives an
// empty list or empty text.
struct DistanceCase {
  std::string a, b;
  std::size_t distance;
};

// Prints a case as its two quoted strings so that a failing parameter can be read in the test
// output.
void PrintTo(const DistanceCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.a) << " and " << testing::PrintToString(c.b);
}

class EditDistanceTest : public testing::TestWithParam<DistanceCase> {};

TEST_P(EditDistanceTest, CountsSingleByteEdits) {
  EXPECT_EQ(editDistance(GetParam().a, GetParam().b), GetParam().distance);
  // Swapping the arguments must give the same count, so the distance is checked as symmetric.
  EXPECT_EQ(editDistance(GetParam().b, GetParam().a), GetParam().distance);
}

// The last two pairs pin the byte counting. "ab" to "ba" costs two substitutions, because a swap
// is not one edit. "é" is two bytes in UTF-8, so reaching "e" takes one substitution and one
// deletion.
INSTANTIATE_TEST_SUITE_P(Pairs, EditDistanceTest,
                         testing::Values(DistanceCase{"", "", 0}, DistanceCase{"", "abc", 3},
                                         DistanceCase{"lst", "list", 1}, DistanceCase{"kitten", "sitting", 3},
                                         DistanceCase{"ab", "ba", 2},  // no transpositions
                                         DistanceCase{"é", "e", 2}),   // two bytes against one
                         [](const testing::TestParamInfo<DistanceCase>& info) {
                           return tolvik::test::testNameOf(info.index, {info.param.a, info.param.b});
                         });

TEST(Suggestions, FollowAttachOrderAndNeverOfferHelp) {
  Tree tree;
  // "show" is one insertion away from "sho" and "stop" is two edits away; they are returned in the
  // order the Tree added them.
  EXPECT_EQ(suggestions(*tree.root, "sho"), (std::vector<std::string>{"show", "stop"}));
  // "hlp" is one insertion from "help", yet the result is empty because help is never offered.
  EXPECT_EQ(suggestions(*tree.root, "hlp"), std::vector<std::string>{});
  EXPECT_EQ(suggestions(*tree.root, "help"), std::vector<std::string>{});
}

TEST(Suggestions, IgnoreCaseAndAcceptAPrefix) {
  Tree tree;
  // Once case is folded, "runn" is one deletion from "run".
  EXPECT_EQ(suggestions(*tree.root, "RUNN"), std::vector<std::string>{"run"});
  // "compl" is five insertions from "completion", but it is a prefix of it, and that is enough.
  EXPECT_EQ(suggestions(*tree.root, "Compl"), std::vector<std::string>{"completion"});
  EXPECT_EQ(suggestions(*tree.root, "xyzzy"), std::vector<std::string>{});
}

TEST(Suggestions, TextListsEachNameOnATabbedLine) {
  Tree tree;
  // The text starts with two newlines, then the heading, then one tab-indented name per line.
  EXPECT_EQ(suggestionText(*tree.root, "sho"), "\n\nDid you mean this?\n\tshow\n\tstop\n");
  EXPECT_EQ(suggestionText(*tree.root, "xyzzy"), "");
}

}  // namespace
}  // namespace tolvik::cli::test
