// Finding the command and parsing options, through the library's execute().
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "tree.h"

namespace tolvik::cli::test {
namespace {

// The state expected after the run. dir and loud default to the tree's starting values, so rows
// that omit them expect those options untouched.
struct ParseCase {
  std::vector<std::string> words;
  std::string ran;
  std::vector<std::string> args;
  std::string dir = "./here";
  bool loud = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << testing::PrintToString(c.words); }

class ParseTest : public testing::TestWithParam<ParseCase> {};

// The rows show each value form: -ld x as a cluster, -dx attached, -d=x with "=" dropped, and
// --dir=x=y split at the first "=". They also show --dir -l taking -l as its value, and that "-",
// words after "--" and a second "run" all stay plain arguments.
TEST_P(ParseTest, RunsTheNamedCommandWithOptionsAndPlainWords) {
  const ParseCase& c = GetParam();
  Tree tree;
  Outcome outcome = runTree(tree, c.words);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(tree.ran, c.ran);
  EXPECT_EQ(tree.args, c.args);
  EXPECT_EQ(tree.dir, c.dir);
  EXPECT_EQ(tree.loud, c.loud);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, ParseTest,
    testing::Values(
        ParseCase{{"run", "a", "b"}, "tool run", {"a", "b"}},
        ParseCase{{"-d", "x", "run", "a"}, "tool run", {"a"}, "x"},
        ParseCase{{"run", "a", "-d", "x", "b"}, "tool run", {"a", "b"}, "x"},
        ParseCase{{"run", "-ld", "x", "a"}, "tool run", {"a"}, "x", true},
        ParseCase{{"run", "-dx"}, "tool run", {}, "x"},
        ParseCase{{"run", "-d=x"}, "tool run", {}, "x"},
        ParseCase{{"run", "-d="}, "tool run", {}, ""},
        ParseCase{{"run", "--dir=x=y"}, "tool run", {}, "x=y"},
        ParseCase{{"run", "--dir="}, "tool run", {}, ""},
        ParseCase{{"run", "--dir", "-l"}, "tool run", {}, "-l"},
        ParseCase{{"run", "--loud=false"}, "tool run", {}},
        ParseCase{{"--loud=T", "run"}, "tool run", {}, "./here", true},
        ParseCase{{"run", "-l=1"}, "tool run", {}, "./here", true},
        ParseCase{{"run", "--", "-l", "b"}, "tool run", {"-l", "b"}},
        ParseCase{{"run", "-", "a"}, "tool run", {"-", "a"}},
        ParseCase{{"run", "run"}, "tool run", {"run"}},
        // the value of --dir is "run", so the first command name is "show"
        ParseCase{{"--dir", "run", "show", "a"}, "tool show", {"a"}, "run"},
        ParseCase{{"-l", "show", "a"}, "tool show", {"a"}, "./here", true}),
    (tolvik::test::wordsName<ParseCase, &ParseCase::words>));
// clang-format on

struct SwitchCase {
  std::string value;
  bool on;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << testing::PrintToString(c.value); }

class SwitchValueTest : public testing::TestWithParam<SwitchCase> {};

// loud starts at the opposite of the expected value, so each form must really set it rather than
// leave it unchanged.
TEST_P(SwitchValueTest, AcceptsExactlyTheTwelveForms) {
  Tree tree;
  tree.loud = !GetParam().on;
  Outcome outcome = runTree(tree, {"run", "--loud=" + GetParam().value});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(tree.loud, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Forms, SwitchValueTest,
                         testing::Values(SwitchCase{"1", true}, SwitchCase{"t", true}, SwitchCase{"T", true},
                                         SwitchCase{"TRUE", true}, SwitchCase{"true", true}, SwitchCase{"True", true},
                                         SwitchCase{"0", false}, SwitchCase{"f", false}, SwitchCase{"F", false},
                                         SwitchCase{"FALSE", false}, SwitchCase{"false", false},
                                         SwitchCase{"False", false}),
                         [](const testing::TestParamInfo<SwitchCase>& info) {
                           // Names each test by value and result, e.g. "TRUE_is_on". Every form is
                           // alphanumeric, so the names are valid test names.
                           return info.param.value + (info.param.on ? "_is_on" : "_is_off");
                         });

struct FailureCase {
  std::vector<std::string> words;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << testing::PrintToString(c.words); }

class FailureTest : public testing::TestWithParam<FailureCase> {};

// The message is the error returned, and stderr shows it after "Error: " with no usage. A
// handler's own failure, as stop's "stopped", is reported the same way.
TEST_P(FailureTest, ReportsTheMessageAndRunsNoHandler) {
  Tree tree;
  Outcome outcome = runTree(tree, GetParam().words);
  EXPECT_EQ(outcome.error, GetParam().message);
  // In the rows, -lzq names the cluster from the bad letter on ("-zq"), and é counts as one letter
  // though it takes several bytes. An empty --dry= value is not a switch value either.
  EXPECT_EQ(outcome.err, "Error: " + GetParam().message + "\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(tree.ran, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTest,
    testing::Values(
        FailureCase{{"run", "---x"}, "bad flag syntax: ---x"},
        FailureCase{{"run", "--=x"}, "bad flag syntax: --=x"},
        FailureCase{{"run", "--nope"}, "unknown flag: --nope"},
        FailureCase{{"run", "--nope=1"}, "unknown flag: --nope"},
        FailureCase{{"show", "--fast", "a"}, "unknown flag: --fast"},
        FailureCase{{"run", "-z"}, "unknown shorthand flag: 'z' in -z"},
        FailureCase{{"run", "-lzq"}, "unknown shorthand flag: 'z' in -zq"},
        FailureCase{{"run", "-lé"}, "unknown shorthand flag: 'é' in -é"},
        FailureCase{{"run", "--dir"}, "flag needs an argument: --dir"},
        FailureCase{{"run", "-d"}, "flag needs an argument: 'd' in -d"},
        FailureCase{{"run", "-ld"}, "flag needs an argument: 'd' in -d"},
        FailureCase{{"run", "--loud=yes"},
                    "invalid argument \"yes\" for \"-l, --loud\" flag: not a switch value (use true or false)"},
        FailureCase{{"run", "--dry="}, "invalid argument \"\" for \"--dry\" flag: not a switch value (use true or false)"},
        FailureCase{{"show"}, "accepts 1 arg(s), received 0"},
        FailureCase{{"show", "a", "b"}, "accepts 1 arg(s), received 2"},
        FailureCase{{"completion", "bash", "x"}, "unknown command \"x\" for \"tool completion bash\""},
        FailureCase{{"stop"}, "stopped"}),
    (tolvik::test::wordsName<FailureCase, &FailureCase::words>));
// clang-format on

TEST(UnknownCommand, FailsWithSuggestionsAndTheHelpHint) {
  Tree tree;
  Outcome outcome = runTree(tree, {"-l", "sotp"});
  // Because sotp is close to stop, stop is suggested. The stderr text adds a blank line and the
  // --help hint after the message; the leading -l does not change it.
  const std::string message = "unknown command \"sotp\" for \"tool\"\n\nDid you mean this?\n\tstop\n";
  EXPECT_EQ(outcome.error, message);
  EXPECT_EQ(outcome.err, "Error: " + message + "\nRun 'tool --help' for usage.\n");
  EXPECT_EQ(tree.ran, "");
}

TEST(UnknownCommand, AnUnknownOptionTakesTheNextWordAsItsValue) {
  Tree tree;
  // While the command is being found, the unknown --nope takes "run" as its value. "x" is then
  // looked up as the command name and fails.
  Outcome outcome = runTree(tree, {"--nope", "run", "x"});
  EXPECT_EQ(outcome.error, "unknown command \"x\" for \"tool\"");
}

TEST(UnknownCommand, ASubcommandPassesExtraWordsOn) {
  Tree tree;
  // An unknown word after completion is no error here. completion's help is printed instead,
  // unlike the failing row "completion bash x".
  Outcome outcome = runTree(tree, {"completion", "nosuch"});
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.out.starts_with("Print a script")) << outcome.out;
}

TEST(ParseErrors, WinOverAHelpRequest) {
  Tree tree;
  // The unknown flag is reported even though -h comes first, and no help is printed.
  Outcome outcome = runTree(tree, {"run", "-h", "--nope"});
  EXPECT_EQ(outcome.error, "unknown flag: --nope");
  EXPECT_EQ(outcome.out, "");
}

// boolFlag reads a switch after the run, its own or inherited (loud from the root); an unset
// switch gives false. A value option (dir), an unknown name, or a sibling's switch (show asking
// for run's fast) gives no value.
TEST(BoolFlag, FindsOwnAndInheritedSwitchesOnly) {
  Tree tree;
  runTree(tree, {"run", "-f", "-l"});
  const Command& run = *tree.root->findCommand("run");
  EXPECT_EQ(run.boolFlag("fast"), true);
  EXPECT_EQ(run.boolFlag("loud"), true);
  EXPECT_EQ(run.boolFlag("dry"), false);
  EXPECT_FALSE(run.boolFlag("dir").has_value());
  EXPECT_FALSE(run.boolFlag("nope").has_value());
  EXPECT_FALSE(tree.root->findCommand("show")->boolFlag("fast").has_value());
}

}  // namespace
}  // namespace tolvik::cli::test
