// The completion scripts as printed, and the hidden request they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "support/harness.h"

namespace tolvik::test {
namespace {

// Each shell the completion command is asked to print a script for; the first test runs every one
// of them with and without --no-descriptions.
const std::vector<std::string> shells = {"bash", "zsh", "fish", "powershell"};

// The lines of a script that run the request command.
std::vector<std::string> requestLines(const std::string& script) {
  std::vector<std::string> found;
  // The classes [^\n]* keep each match inside one line, so a match is the whole line around
  // "__complete". The regex is static, so it is compiled only once.
  static const std::regex request(R"([^\n]*__complete[^\n]*)");
  for (std::sregex_iterator it(script.begin(), script.end(), request), end; it != end; ++it) {
    // Lines that start with "#" are script comments and are skipped, so only the line that
    // actually runs the request is counted; an indented comment would still count.
    if (!it->str().starts_with("#")) found.push_back(it->str());
  }
  return found;
}

// Runs 4 shells × 2 description settings, 8 runs in all. Each script must hold exactly one request
// line, and that line must carry --no-descriptions only when the flag was given.
TEST(CompletionScripts, EachShellGetsAWholeScriptThatAsksTheSameRequest) {
  for (const auto& shell : shells) {
    for (bool descriptions : {true, false}) {
      std::vector<std::string> args = {"completion", shell};
      if (!descriptions) args.push_back("--no-descriptions");
      RunOutput result = tolvik(args);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      auto lines = requestLines(result.out);
      ASSERT_EQ(lines.size(), 1u) << shell << "\n" << result.out;
      const std::string expected = descriptions ? " __complete -- " : " __complete --no-descriptions -- ";
      EXPECT_NE(lines[0].find(expected), std::string::npos) << shell << ": " << lines[0];
      EXPECT_TRUE(result.out.ends_with("\n"));
    }
  }
}

TEST(CompletionScripts, PowerShellScriptIsPrintedWhole) {
  RunOutput result = tolvik({"completion", "powershell"});
  EXPECT_TRUE(result.out.starts_with("# powershell completion for tolvik\n"));
  EXPECT_NE(result.out.find("Register-ArgumentCompleter -Native -CommandName 'tolvik' -ScriptBlock {"),
            std::string::npos);
  // Equal counts of "{" and "}" are a cheap sign that no block of the printed script was cut off.
  EXPECT_EQ(std::ranges::count(result.out, '{'), std::ranges::count(result.out, '}'));
  EXPECT_TRUE(result.out.ends_with("}\n"));
}

TEST(CompletionScripts, HelpSaysHowToLoadThem) {
  RunOutput result = tolvik({"completion", "bash", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("source <(tolvik completion bash)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("      --no-descriptions   disable completion descriptions\n"), std::string::npos);
}

TEST(CompletionRequest, AnswersWithCandidatesOnly) {
  RunOutput result = tolvik({"__complete", "--", "in"});
  // The reply is the line "values" followed by one "name<TAB>description" line per candidate; "in"
  // matches both info and install, in that order.
  EXPECT_EQ(result.out, "values\ninfo\t显示软件详细信息\ninstall\t安装指定软件（不指定则显示可用列表）\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(CompletionRequest, IsHiddenFromHelpAndSuggestions) {
  EXPECT_EQ(tolvik({}).out.find("__complete"), std::string::npos);
  // A mistyped name close to the hidden command must not produce a suggestion line naming it on
  // stderr.
  EXPECT_EQ(tolvik({"__complet"}).err.find("\t__complete"), std::string::npos);
  // Completing an empty first word lists commands, and the hidden one must not be among them.
  EXPECT_EQ(tolvik({"__complete", "--", ""}).out.find("__complete"), std::string::npos);
  RunOutput topic = tolvik({"help", "__complete"});
  EXPECT_TRUE(topic.err.starts_with("Unknown help topic [`__complete`]\n")) << topic.err;
}

// Each word list is a request for its last word: an unknown flag, a root that does not exist, a
// flag without its value, and no words at all. Every one must still answer "values" with status 0
// and an empty stderr.
TEST(CompletionRequest, NeverFailsAndChangesNothing) {
  TempDir root;
  writeFile(root / "kylin-v10/vim/package.yaml", "name: vim\nversion: \"9.0\"\ndescription: 编辑器\n");
  // The install script would create "installed" if any request ran it; the final check makes sure
  // that file never appears.
  writeFile(root / "kylin-v10/vim/install.sh", "touch " + root.path() + "/installed\n");
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"install", "vim", "--bogus", "-p", root.path(), "--os", "kylin-v10", ""},
                                             {"install", "-p", root.path() + "/missing", ""},
                                             {"info", "--os", "kylin-v10", "-p", root.path(), "v"},
                                             {"--os"},
                                             {}}) {
    std::vector<std::string> args = {"__complete", "--"};
    args.insert(args.end(), words.begin(), words.end());
    RunOutput result = tolvik(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("values\n")) << result.out;
  }
  // Flags given before the cursor word are honoured: with this root and OS, "v" completes to vim,
  // with its version and description as the description text.
  EXPECT_EQ(tolvik({"__complete", "--", "info", "--os", "kylin-v10", "-p", root.path(), "v"}).out,
            "values\nvim\t9.0 编辑器\n");
  EXPECT_FALSE(std::ifstream(root / "installed").good());
}

}  // namespace
}  // namespace tolvik::test
