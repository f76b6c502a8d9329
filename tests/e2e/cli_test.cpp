// The command tree of the real binary: help texts, parser failures, the
// order of options and command names, and the final write check.
#include <gtest/gtest.h>

#include "cli_texts.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::test {
namespace {

// Runs the built tolvik binary and checks its exact standard output, error stream and status. The
// cases are help requests, --version, parser failures, unknown commands with their suggestions,
// and unknown help topics. Expected help texts come from cli_texts.h, and errorReport gives the
// expected error-stream text for a failure message. A fixture with one kylin-v10 package shows
// that options may stand before or after the command name and that words after -- reach the
// handler. The last test sends help output to a full device and expects the failed write to end
// with status 1.
class RootHelpTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RootHelpTest, PrintsTheRootHelpOnStandardOutput) {
  RunOutput result = tolvik(GetParam());
  EXPECT_EQ(result.out, rootHelp);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// No words, --help, -h and the help command all print root help. So do -v with --os and no
// command, and "-- list", where list after -- is a plain word rather than a command.
INSTANTIATE_TEST_SUITE_P(Requests, RootHelpTest,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-h"}, std::vector<std::string>{"help"},
                                         std::vector<std::string>{"-v", "--os", "kylin-v10"},
                                         std::vector<std::string>{"--", "list"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return testNameOf(info.index, info.param);
                         });

class VersionTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(VersionTest, PrintsTheVersionOnStandardOutput) {
  RunOutput result = tolvik(GetParam());
  // TOLVIK_VERSION is joined at compile time to the string literals beside it.
  EXPECT_EQ(result.out, "tolvik " TOLVIK_VERSION "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// --version takes an explicit true, and it still works when it comes after another root option.
INSTANTIATE_TEST_SUITE_P(Requests, VersionTest,
                         testing::Values(std::vector<std::string>{"--version"},
                                         std::vector<std::string>{"--version=true", "-v"},
                                         std::vector<std::string>{"--os", "kylin-v10", "--version"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return testNameOf(info.index, info.param);
                         });

// --version belongs to the root alone: a subcommand does not know it, and
// help wins when both are asked for.
TEST(Version, IsTheRootsOwnSwitch) {
  // After install, --version is an unknown flag. Given together with --help, help wins.
  // --version=false counts as not asked, so root help is shown.
  RunOutput install = tolvik({"install", "--version"});
  EXPECT_EQ(install.err, errorReport("unknown flag: --version"));
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(tolvik({"--version", "--help"}).out, rootHelp);
  RunOutput off = tolvik({"--version=false"});
  EXPECT_EQ(off.out, rootHelp);
}

TEST(InstallHelp, IsPrintedWithoutInstallingAnything) {
  TempDir root;
  writeFile(root / "kylin-v10/vim/package.yaml", "name: vim\n");
  // The script would create root/ran if it ran, and the check at the end expects no content there.
  writeFile(root / "kylin-v10/vim/install.sh", "touch " + root.path() + "/ran\n");
  // -h after a package name and options still prints help, and "help install" gives the same text
  // as "install --help".
  for (const auto& args : {std::vector<std::string>{"install", "--help"},
                           std::vector<std::string>{"install", "vim", "-p", root.path(), "--os", "kylin-v10", "-h"},
                           std::vector<std::string>{"help", "install"}}) {
    RunOutput result = tolvik(args);
    EXPECT_EQ(result.out, installHelp);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(readFile(root / "ran"), "");
}

TEST(Transcripts, UnknownCommandWithSuggestion) {
  RunOutput result = tolvik({"lst"});
  // The message appears twice: once after "Error: " followed by the usage hint, then again on its
  // own. "lst" is one insertion from "list".
  EXPECT_EQ(result.err,
            "Error: unknown command \"lst\" for \"tolvik\"\n"
            "\n"
            "Did you mean this?\n"
            "\tlist\n"
            "\n"
            "Run 'tolvik --help' for usage.\n"
            "unknown command \"lst\" for \"tolvik\"\n"
            "\n"
            "Did you mean this?\n"
            "\tlist\n"
            "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST(Transcripts, ShortOptionWithoutValue) {
  RunOutput result = tolvik({"list", "-p"});
  EXPECT_EQ(result.err, "Error: flag needs an argument: 'p' in -p\nflag needs an argument: 'p' in -p\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST(Transcripts, UnknownLongOption) {
  RunOutput result = tolvik({"list", "--bogus"});
  EXPECT_EQ(result.err, "Error: unknown flag: --bogus\nunknown flag: --bogus\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST(UnknownCommand, NamesAreCaseSensitiveAndSuggestedInAttachOrder) {
  // "LIST" does not run list, yet list is still suggested because suggestion matching ignores
  // case.
  RunOutput upper = tolvik({"LIST"});
  const std::string message = "unknown command \"LIST\" for \"tolvik\"\n\nDid you mean this?\n\tlist\n";
  EXPECT_EQ(upper.err, "Error: " + message + "\nRun 'tolvik --help' for usage.\n" + message + "\n");
  EXPECT_EQ(upper.status, 1);

  // "in" is a prefix of both install and info, and they are listed in the order the commands are
  // attached.
  RunOutput several = tolvik({"in"});
  EXPECT_NE(several.err.find("Did you mean this?\n\tinstall\n\tinfo\n\n"), std::string::npos) << several.err;

  // With no suggestion, the "Did you mean this?" block is left out entirely.
  RunOutput none = tolvik({"frobnicate"});
  EXPECT_EQ(none.err,
            "Error: unknown command \"frobnicate\" for \"tolvik\"\nRun 'tolvik --help' for usage.\n"
            "unknown command \"frobnicate\" for \"tolvik\"\n");
  EXPECT_EQ(none.status, 1);

  // "hepl" is two substitutions from "help", but help is never suggested.
  RunOutput hidden = tolvik({"hepl"});
  EXPECT_EQ(hidden.err.find("\thelp"), std::string::npos) << hidden.err;
}

// A first plain word that names no command, with the suggestions it gets.
struct UnknownCommandCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UnknownCommandCase& c, std::ostream* os) { *os << c.name; }

class UnknownCommandTest : public testing::TestWithParam<UnknownCommandCase> {};

TEST_P(UnknownCommandTest, FailsWithTheHelpHint) {
  RunOutput result = tolvik(GetParam().args);
  EXPECT_EQ(result.err,
            "Error: " + GetParam().message + "\nRun 'tolvik --help' for usage.\n" + GetParam().message + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// Every command name begins with the empty word, so all but help are suggested.
const std::string emptyWordMessage =
    "unknown command \"\" for \"tolvik\"\n\nDid you mean this?\n\tinstall\n\tlist\n\tinfo\n\tdetect\n\tcheck\n\timport\n\tseal\n\tcompletion\n";

// The empty word is taken as the command name even after -v or after "-p dir", so the "list" that
// follows it does not rescue the run.
INSTANTIATE_TEST_SUITE_P(
    Words, UnknownCommandTest,
    testing::Values(UnknownCommandCase{"EmptyWord", {""}, emptyWordMessage},
                    UnknownCommandCase{"EmptyWordAfterASwitch", {"-v", "", "list"}, emptyWordMessage},
                    UnknownCommandCase{"EmptyWordAfterAValue", {"-p", "dir", "", "list"}, emptyWordMessage},
                    // "-" and one letter of several bytes takes the next word as its value.
                    UnknownCommandCase{"WordAfterAnUnknownWideLetter",
                                       {"-é", "nosuch", "lst"},
                                       "unknown command \"lst\" for \"tolvik\"\n\nDid you mean this?\n\tlist\n"}),
    [](const testing::TestParamInfo<UnknownCommandCase>& info) { return info.param.name; });

struct FailureCase {
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class ParserFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ParserFailureTest, ReportsTheMessageTwiceAndEndsWithStatusOne) {
  RunOutput result = tolvik(GetParam().args);
  EXPECT_EQ(result.err, errorReport(GetParam().message));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// Short flags are read one character at a time, and a character may span several bytes, as é, 界
// and 🙂 do. In -vxp the v is known, so the error quotes the rest, -xp; in -vp the p lacks a value.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParserFailureTest,
    testing::Values(
        FailureCase{{"list", "--bogus=1"}, "unknown flag: --bogus"}, FailureCase{{"--bogus"}, "unknown flag: --bogus"},
        FailureCase{{"list", "--all"}, "unknown flag: --all"},
        FailureCase{{"detect", "-x"}, "unknown shorthand flag: 'x' in -x"},
        FailureCase{{"-é", "nosuch"}, "unknown shorthand flag: 'é' in -é"},
        FailureCase{{"list", "-é"}, "unknown shorthand flag: 'é' in -é"},
        FailureCase{{"-界", "list"}, "unknown shorthand flag: '界' in -界"},
        FailureCase{{"-🙂", "nosuch"}, "unknown shorthand flag: '🙂' in -🙂"},
        FailureCase{{"list", "-vé"}, "unknown shorthand flag: 'é' in -é"},
        FailureCase{{"list", "-vxp", "dir"}, "unknown shorthand flag: 'x' in -xp"},
        FailureCase{{"list", "--packages-dir"}, "flag needs an argument: --packages-dir"},
        FailureCase{{"list", "--os"}, "flag needs an argument: --os"},
        FailureCase{{"list", "-vp"}, "flag needs an argument: 'p' in -p"},
        FailureCase{{"list", "---os"}, "bad flag syntax: ---os"},
        FailureCase{{"list", "--=x"}, "bad flag syntax: --=x"},
        FailureCase{{"list", "--verbose=maybe"},
                    "invalid argument \"maybe\" for \"-v, --verbose\" flag: not a switch value (use true or false)"},
        FailureCase{{"install", "--all=yes"},
                    "invalid argument \"yes\" for \"--all\" flag: not a switch value (use true or false)"},
        FailureCase{{"info"}, "accepts 1 arg(s), received 0"},
        FailureCase{{"info", "vim", "git"}, "accepts 1 arg(s), received 2"},
        FailureCase{{"completion", "zsh", "extra"}, "unknown command \"extra\" for \"tolvik completion zsh\""}),
    (wordsName<FailureCase, &FailureCase::args>));

TEST(HelpCommand, UnknownTopicPrintsTheRootUsageOnStandardErrorAndSucceeds) {
  // The unknown words are shown each in backquotes, so an empty word appears as ``. -v is not
  // counted as a topic. The root's shared usage goes to the error stream, and the status is still
  // 0.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"help", "nosuch"}, "[`nosuch`]"},
      {{"help", ""}, "[``]"},
      {{"help", "", "list"}, "[`` `list`]"},
      {{"help", "-v", "", "list"}, "[`` `list`]"},
  };
  for (const auto& [args, topics] : cases) {
    RunOutput result = tolvik(args);
    EXPECT_EQ(result.err, "Unknown help topic " + topics + "\n" + rootSharedUsage) << topics;
    EXPECT_EQ(result.out, "") << topics;
    EXPECT_EQ(result.status, 0) << topics;
  }
}

// A packages root with one package for kylin-v10.
class PackagesRoot : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(root / "kylin-v10/vim/package.yaml", "name: vim\nversion: \"9.0\"\ndescription: 文本编辑器\n");
    writeFile(root / "kylin-v10/vim/install.sh", "true\n");
  }
  TempDir root;
};

TEST_F(PackagesRoot, OptionsMayStandBeforeTheCommandName) {
  // The listing from the ordinary word order is the reference that the other orders must reproduce
  // exactly.
  RunOutput after = tolvik({"list", "-p", root.path(), "--os", "kylin-v10"});
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out.find("vim"), std::string::npos) << after.out;
  // In "-vp" + path, -p takes the rest of the same word as its value, and the extra word after
  // list is accepted without changing the output.
  for (const auto& args : {std::vector<std::string>{"-p", root.path(), "list", "--os", "kylin-v10"},
                           std::vector<std::string>{"--os=kylin-v10", "--packages-dir", root.path(), "list"},
                           std::vector<std::string>{"list", "-vp" + root.path(), "--os", "kylin-v10", "extra"}}) {
    RunOutput result = tolvik(args);
    EXPECT_EQ(result.out, after.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

TEST_F(PackagesRoot, WordsAfterDashesReachTheHandler) {
  // -- ends option parsing, so vim arrives as info's argument.
  RunOutput result = tolvik({"info", "-p", root.path(), "--os", "kylin-v10", "--", "vim"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("软件包详情: vim"), std::string::npos) << result.out;
}

TEST(Output, AFailedWriteEndsWithStatusOne) {
  // sh runs the binary, passed in as $0, with stdout sent to /dev/full, where every write fails
  // for lack of space. Status 1 and an "Error: " line show that the failed write is reported.
  RunOutput result = run("/bin/sh", {"-c", "\"$0\" --help >/dev/full", tolvikBinary()});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
}

}  // namespace
}  // namespace tolvik::test
