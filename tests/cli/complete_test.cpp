// The hidden completion request: candidates for the word being typed.
#include <gtest/gtest.h>

#include "cli/complete.h"
#include "tree.h"

namespace tolvik::cli::test {
namespace {

// The tree with completers: --color offers colours, run offers things not yet
// typed, --dir asks the shell for directories.
struct CompletingTree : Tree {
  // These record what the run completer was last handed: the plain words already typed, and the
  // dir value at that moment. Tests use them to see that options typed before the word are parsed
  // first.
  std::vector<std::string> seenArgs;
  std::string seenDir;

  CompletingTree() {
    // The completer ignores the typed prefix and returns both colours. The request itself filters
    // them, so "r" leaves only red, and blue's empty description prints with no tab.
    root->findOption("color")->completer = [](std::string_view) { return Candidates{{{"red", "warm"}, {"blue", ""}}}; };
    root->findOption("dir")->completer = [](std::string_view) {
      Candidates candidates;
      // No values, only the directories flag set. The request answers with "dirs" in place of a
      // "values" list.
      candidates.directories = true;
      return candidates;
    };
    // Captures this, so the completer may only be called while this tree lives. "my thing" keeps
    // its space and is printed unquoted.
    root->findCommand("run")->argCompleter = [this](const Command&, const std::vector<std::string>& args,
                                                    std::string_view) {
      seenArgs = args;
      seenDir = dir;
      return Candidates{{{"apple", "a fruit"}, {"my thing", "with a space"}}};
    };
  }

  // The request's output for the words typed after the program name.
  std::string answer(const std::vector<std::string>& request) {
    // The hidden request word comes first, then the words typed after the program name. In the
    // tests, "--" parts request flags such as --no-descriptions from the typed words, and the last
    // word (possibly empty) is the one being completed.
    std::vector<std::string> words = {std::string(completionRequest)};
    words.insert(words.end(), request.begin(), request.end());
    Outcome outcome = runTree(*this, words);
    // Each answer also requires that stderr stays empty, that no error results and that no handler
    // runs. The tests themselves then compare only standard output.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(ran, "") << "a handler ran";
    return outcome.out;
  }
};

TEST(CompletionRequest, OffersSubcommandsWithDescriptionsButNeverItself) {
  CompletingTree tree;
  EXPECT_EQ(tree.answer({"--", ""}),
            "values\n"
            "completion\tGenerate the autocompletion script for the specified shell\n"
            "help\tHelp about any command\n"
            "run\trun things\n"
            "show\tshow a thing\n"
            "stop\tstop it\n");
  EXPECT_EQ(tree.answer({"--", "s"}), "values\nshow\tshow a thing\nstop\tstop it\n");
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "-l", "s"}), "values\nshow\nstop\n");
  // Names starting with "__", such as the request word itself, are never offered, so "__" matches
  // nothing.
  EXPECT_EQ(tree.answer({"--", "__"}), "values\n");
}

TEST(CompletionRequest, OffersOptionsNotGivenYet) {
  CompletingTree tree;
  // Options already given (--loud, and --dir through its shorthand -d) are dropped. Each remaining
  // option shows its long form, followed by its shorthand if it has one, with --help and -h
  // included.
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "run", "--loud", "-d", "x", "-"}),
            "values\n--color\n--dry\n--fast\n-f\n--help\n-h\n");
  EXPECT_EQ(tree.answer({"--", "show", "--c"}), "values\n--color\tpaint it\n");
}

TEST(CompletionRequest, OffersOptionValues) {
  CompletingTree tree;
  EXPECT_EQ(tree.answer({"--", "run", "--color", ""}), "values\nred\twarm\nblue\n");
  EXPECT_EQ(tree.answer({"--", "run", "--color", "r"}), "values\nred\twarm\n");
  EXPECT_EQ(tree.answer({"--", "--color=b"}), "values\n--color=blue\n");
  // In a shorthand cluster, the last letter takes the next word as its value. So the empty word
  // after -ld is a --dir value, and the answer is directories.
  EXPECT_EQ(tree.answer({"--", "run", "-ld", ""}), "dirs\n");
  EXPECT_EQ(tree.answer({"--", "run", "--dir=/t"}), "dirs\n");
}

TEST(CompletionRequest, AsksTheCommandForPlainWordsWithTheTypedOptions) {
  CompletingTree tree;
  // Only "a" reaches the completer as an argument: --fast and the word being typed are not passed.
  // The -d /srv typed before the command arrives as dir.
  EXPECT_EQ(tree.answer({"--", "-d", "/srv", "run", "a", "--fast", "m"}), "values\nmy thing\twith a space\n");
  EXPECT_EQ(tree.seenArgs, std::vector<std::string>{"a"});
  EXPECT_EQ(tree.seenDir, "/srv");
}

TEST(CompletionRequest, AfterDashesOffersOnlyPlainWords) {
  CompletingTree tree;
  // After "--" every word is plain, so "-" matches no candidate and no options are offered.
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "run", "--", "-"}), "values\n");
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "run", "--", ""}), "values\napple\nmy thing\n");
  // The root has no argument completer, so plain words after "--" there get nothing.
  EXPECT_EQ(tree.answer({"--", "--", ""}), "values\n");
}

TEST(CompletionRequest, OffersHelpTopics) {
  CompletingTree tree;
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "help", "r"}), "values\nrun\n");
  // A help topic that has subcommands offers them; run has none, so the answer is empty.
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "help", "completion", ""}),
            "values\nbash\nfish\npowershell\nzsh\n");
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "help", "run", ""}), "values\n");
}

TEST(CompletionRequest, OffersNothingAfterAnUnknownCommand) {
  CompletingTree tree;
  EXPECT_EQ(tree.answer({"--", "nope", ""}), "values\n");
  // An empty word typed earlier is a plain word that names no command, too.
  EXPECT_EQ(tree.answer({"--", "", "run", ""}), "values\n");
  EXPECT_EQ(tree.answer({"--", "help", "", ""}), "values\n");
}

TEST(CompletionRequest, SkipsOptionWordsThatWouldFail) {
  CompletingTree tree;
  // Unknown or malformed option words are skipped rather than failing the request, so run's
  // arguments are still offered.
  EXPECT_EQ(tree.answer({"--no-descriptions", "--", "run", "--bogus", "---", "-z", ""}), "values\napple\nmy thing\n");
}

TEST(CompletionRequest, IsNoHelpTopic) {
  CompletingTree tree;
  // Outside the request, "__complete" is an unknown help topic and never appears in the root's
  // help.
  Outcome outcome = runTree(tree, {"help", std::string(completionRequest)});
  EXPECT_TRUE(outcome.err.starts_with("Unknown help topic [`__complete`]\n")) << outcome.err;
  EXPECT_EQ(runTree(tree, {"help"}).out.find(completionRequest), std::string::npos);
}

}  // namespace
}  // namespace tolvik::cli::test
