// Help and usage texts, the help command and help requests.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "support/case_name.h"
#include "tree.h"

namespace tolvik::cli::test {
namespace {

// The names column is padded to at least 11 characters (or the longest name), then one space. For
// example, "completion" (10 characters) gets two spaces before its description.
const std::string rootCommands =
    "Available Commands:\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  help        Help about any command\n"
    "  run         run things\n"
    "  show        show a thing\n"
    "  stop        stop it\n";

// Flags are sorted by long name. A flag without a shorthand leaves that column blank, a value
// option shows "string", and a non-empty default is appended in parentheses.
const std::string rootUsage =
    "Usage:\n"
    "  tool [command]\n\n" +
    rootCommands +
    "\nFlags:\n"
    "      --color string   paint it\n"
    "  -d, --dir string     where to work (default \"./here\")\n"
    "  -h, --help           help for tool\n"
    "  -l, --loud           talk more\n\n"
    "Use \"tool [command] --help\" for more information about a command.\n";

// Root help is the descriptive text, a blank line, then the same usage text printed for errors.
const std::string rootHelp = "Tool does things.\n\nMany things.\n\n" + rootUsage;

// The subcommand's help opens with "run things". The parent's options follow under Global Flags,
// but -h there is replaced by run's own.
const std::string runHelp =
    "run things\n\n"
    "Usage:\n"
    "  tool run [thing...] [flags]\n\n"
    "Flags:\n"
    "      --dry    pretend\n"
    "  -f, --fast   go fast\n"
    "  -h, --help   help for run\n\n"
    "Global Flags:\n"
    "      --color string   paint it\n"
    "  -d, --dir string     where to work (default \"./here\")\n"
    "  -l, --loud           talk more\n";

TEST(HelpText, RootListsCommandsByNameAndAllItsOptions) {
  Tree tree;
  EXPECT_EQ(helpText(*tree.root), rootHelp);
}

TEST(HelpText, SubcommandShowsItsUseLineOwnAndGlobalOptions) {
  Tree tree;
  EXPECT_EQ(helpText(*tree.root->findCommand("run")), runHelp);
}

TEST(HelpText, CommandWithHandlerAndSubcommandsShowsBothUsageLines) {
  Tree tree;
  Command& run = *tree.root->findCommand("run");
  // A command with both a handler and subcommands gets two usage lines, the handler's first. The
  // closing hint then names the [command] form.
  run.add(std::make_unique<Command>("fast-lane", "in a hurry", "", tree.record()));
  std::string usage = usageText(run);
  EXPECT_TRUE(
      usage.starts_with("Usage:\n  tool run [thing...] [flags]\n  tool run [command]\n\n"
                        "Available Commands:\n  fast-lane   in a hurry\n\nFlags:\n"))
      << usage;
  EXPECT_TRUE(usage.ends_with("\n\nUse \"tool run [command] --help\" for more information about a command.\n"));
}

TEST(HelpText, NameColumnWidensForALongName) {
  Command root("prog", "a program");
  root.add(std::make_unique<Command>("a", "first"));
  root.add(std::make_unique<Command>("averyverylongname", "second"));
  std::string usage = usageText(root);
  // "a" is padded to 17 columns because the other name is 17 characters long. That name, being
  // longer than the 11-character minimum, is followed by just the one separating space.
  EXPECT_NE(usage.find("  a                 first\n  averyverylongname second\n"), std::string::npos) << usage;
}

TEST(HelpText, WithoutDescriptionStartsWithTheUsage) {
  Command root("prog", "");
  // An empty description leaves out the leading text. A command with neither handler nor
  // subcommands has nothing under Usage, yet still lists its own -h.
  EXPECT_EQ(helpText(root), "Usage:\n\nFlags:\n  -h, --help   help for prog\n");
}

struct HelpCase {
  std::vector<std::string> words;
  // Picks rootHelp or runHelp for the comparison.
  std::string expected;  // "root" or "run"
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << testing::PrintToString(c.words); }

class HelpRequestTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpRequestTest, PrintsTheHelpTextOnStandardOutput) {
  Tree tree;
  Outcome outcome = runTree(tree, GetParam().words);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.err, "");
  // Help on stdout, nothing on stderr and no handler run hold for every request form listed below.
  // These include no words at all, --loud alone, -h before or after the command, -lh as a cluster,
  // and help with an extra word after the topic.
  EXPECT_EQ(outcome.out, GetParam().expected == "root" ? rootHelp : runHelp);
  EXPECT_EQ(tree.ran, "");
}

INSTANTIATE_TEST_SUITE_P(Requests, HelpRequestTest,
                         testing::Values(HelpCase{{}, "root"}, HelpCase{{"--loud"}, "root"}, HelpCase{{"-h"}, "root"},
                                         HelpCase{{"--help"}, "root"}, HelpCase{{"help"}, "root"},
                                         HelpCase{{"run", "-h", "x"}, "run"}, HelpCase{{"-h", "run"}, "run"},
                                         HelpCase{{"run", "-lh"}, "run"}, HelpCase{{"help", "run"}, "run"},
                                         HelpCase{{"help", "run", "nothing"}, "run"}),
                         (tolvik::test::wordsName<HelpCase, &HelpCase::words>));

TEST(HelpRequest, FalseHelpValueRunsTheHandler) {
  Tree tree;
  // --help=false sets the help switch to false, so the request is not for help and run's handler
  // gets "a".
  runTree(tree, {"run", "--help=false", "a"});
  EXPECT_EQ(tree.ran, "tool run");
}

TEST(HelpCommand, UnknownTopicGoesToStandardErrorAndSucceeds) {
  Tree tree;
  Outcome outcome = runTree(tree, {"help", "nope", "more"});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.out, "");
  // An unknown topic lists every topic word quoted in backticks. The root usage follows on stderr
  // without the root's -h line, and the run still succeeds with no error.
  const std::string helpLine = "  -h, --help           help for tool\n";
  std::string usageWithoutHelp = rootUsage;
  usageWithoutHelp.erase(usageWithoutHelp.find(helpLine), helpLine.size());
  EXPECT_EQ(outcome.err, "Unknown help topic [`nope` `more`]\n" + usageWithoutHelp);
}

TEST(HelpCommand, ShowsItsOwnHelp) {
  Tree tree;
  Outcome outcome = runTree(tree, {"help", "help"});
  EXPECT_EQ(outcome.out,
            "Help provides help for any command in the application.\n"
            "Simply type tool help [path to command] for full details.\n\n"
            "Usage:\n  tool help [command] [flags]\n\n"
            "Flags:\n  -h, --help   help for help\n\n"
            "Global Flags:\n"
            "      --color string   paint it\n"
            "  -d, --dir string     where to work (default \"./here\")\n"
            "  -l, --loud           talk more\n");
}

TEST(CompletionCommand, ListsTheFourShellsAndPrintsHelpWithoutAShell) {
  Tree tree;
  // completion without a shell succeeds and prints its own help, with the four shells as
  // subcommands.
  Outcome outcome = runTree(tree, {"completion"});
  EXPECT_EQ(outcome.error, "");
  EXPECT_NE(outcome.out.find("Available Commands:\n"
                             "  bash        Generate the autocompletion script for bash\n"
                             "  fish        Generate the autocompletion script for fish\n"
                             "  powershell  Generate the autocompletion script for powershell\n"
                             "  zsh         Generate the autocompletion script for zsh\n\n"),
            std::string::npos)
      << outcome.out;
}

}  // namespace
}  // namespace tolvik::cli::test
