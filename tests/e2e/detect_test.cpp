// The detect command on the machine running the tests, with a fake `uname`
// first on PATH so the kernel line is known. The distribution lines come from
// the machine's own os-release, so only their shape is checked.
#include <gtest/gtest.h>

#include <regex>

#include "support/harness.h"
#include "support/texts.h"

namespace tolvik::test {
namespace {

// Comes after the fakes directory on PATH, so the fake uname is found before the real one.
const std::string systemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

#if defined(__x86_64__)
// The architecture name the report is expected to print for the build target.
const std::string arch = "amd64";
#elif defined(__aarch64__)
const std::string arch = "arm64";
#endif

class DetectTest : public testing::Test {
 protected:
  // The fake prints its value with spaces on both sides; the report's kernel line expects
  // "6.1.0-test" with the spaces removed.
  void SetUp() override { writeFile(fakes / "uname", "#!/bin/sh\necho '  6.1.0-test  '\n", 0755); }

  std::vector<std::string> env(const std::vector<std::string>& extra) const {
    // The environment is replaced as a whole, so each test adds the variables that choose the
    // styling.
    std::vector<std::string> result = {"PATH=" + fakes.path() + ":" + systemPath, "HOME=/tmp", "LANG=C.UTF-8"};
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
  }

  TempDir fakes;
};

// Any value without escape sequences or line breaks.
const std::string plainValue = "[^\x1b\n]*";

// Escapes the "[" of an ANSI sequence so it matches literally inside a regex. For example
// "\x1b[32m" becomes "\x1b\[32m", which is then wrapped around plainValue.
std::string styledValue(const std::string& start, const std::string& end) {
  return std::regex_replace(start, std::regex(R"(\[)"), R"(\[)") + plainValue +
         std::regex_replace(end, std::regex(R"(\[)"), R"(\[)");
}

// Builds a regex for the whole report. The distribution-dependent values are patterns, while the
// kernel (dots escaped), the architecture and the two rule(29) lines are exact. regex_match then
// requires the output to contain nothing more.
std::string reportPattern(const std::string& green, const std::string& cyan, const std::string& title) {
  return title + rule(29) +                  //
         "  系统名称:   " + green + "\n" +   //
         "  发行版:     " + green + "\n" +   //
         "  版本:       " + green + "\n" +   //
         "  内核:       6\\.1\\.0-test\n" +  //
         "  架构:       " + arch + "\n" +    //
         "  包管理器:   " + cyan + "\n" +    //
         "  OS标识符:   " + cyan + "\n" + rule(29);
}

TEST_F(DetectTest, UnstyledReportHasNoEscapeSequences) {
  RunOptions options;
  options.env = env({"NO_COLOR=1"});
  RunOutput result = tolvik({"detect"}, options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  std::regex expected(reportPattern(plainValue, plainValue, "\n🖥  操作系统检测结果\n"));
  EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
  // The system-name line is the one distribution field that can be pinned, as "linux".
  EXPECT_TRUE(result.out.starts_with("\n🖥  操作系统检测结果\n" + rule(29) + "  系统名称:   linux\n"));
}

TEST_F(DetectTest, StyledOnATerminal) {
  RunOptions options;
  options.env = env({"TERM=xterm"});
  // Makes the program see a terminal, which together with TERM=xterm turns styling on.
  options.terminal = true;
  RunOutput result = tolvik({"detect"}, options);
  EXPECT_EQ(result.status, 0);
  const std::string green = styledValue("\x1b[32m", "\x1b[0m");
  const std::string cyan = styledValue("\x1b[36m", "\x1b[0m");
  // The title is wrapped in bold-on (1m) and bold-off (22m); its "[" characters are escaped by
  // hand because this pattern does not go through styledValue.
  std::regex expected(reportPattern(green, cyan, "\x1b\\[1m\n🖥  操作系统检测结果\x1b\\[22m\n"));
  EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
  EXPECT_NE(result.out.find("  系统名称:   \x1b[32mlinux\x1b[0m\n"), std::string::npos);
}

TEST_F(DetectTest, NoColorOrDumbTerminalTurnsStylingOffOnATerminal) {
  // Each variable is tried alone, so either one by itself must turn styling off.
  for (const std::string variable : {"NO_COLOR=1", "TERM=dumb"}) {
    RunOptions options;
    options.env = env({variable});
    options.terminal = true;
    RunOutput result = tolvik({"detect"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << variable;
  }
}

TEST_F(DetectTest, IgnoresOsAndExtraWords) {
  RunOptions options;
  options.env = env({"NO_COLOR=1"});
  RunOutput plain = tolvik({"detect"}, options);
  // --os and extra positional words must change neither the output nor the exit status.
  RunOutput withWords = tolvik({"detect", "--os", "windows", "extra", "words"}, options);
  EXPECT_EQ(withWords.out, plain.out);
  EXPECT_EQ(withWords.status, 0);
}

// The value after `label` on the plain report's line, up to its end.
std::string fieldOf(const std::string& report, const std::string& label) {
  // Returns an empty string when the label is missing; the caller asserts on that.
  const std::size_t start = report.find(label);
  if (start == std::string::npos) return "";
  const std::size_t value = start + label.size();
  // When the line has no newline, find returns npos, and substr caps the length at the end of the
  // text.
  return report.substr(value, report.find('\n', value) - value);
}

TEST_F(DetectTest, JsonCarriesWhatTheTextShowsAndTheOsDirectory) {
  RunOptions options;
  options.env = env({"NO_COLOR=1"});
  const std::string text = tolvik({"detect"}, options).out;
  const std::string id = fieldOf(text, "  OS标识符:   ");
  ASSERT_FALSE(id.empty()) << text;
  TempDir roots;
  // Only the "own" root has a directory named after the detected id; the "zz-other-system"
  // directories give both roots content that must not match.
  makeDirs(roots / "own/" + id);
  makeDirs(roots / "own/zz-other-system");
  makeDirs(roots / "other/zz-other-system");
  struct Case {
    std::string root;
    std::string osDir;  // as JSON
  };
  // The detected system's directory is reported as a JSON string path. A root without it, and a
  // root that does not exist, both give null, and the exit status is still 0.
  for (const Case& c : {
           Case{roots / "own", "\"" + roots / "own/" + id + "\""},
           Case{roots / "other", "null"},
           Case{roots / "missing", "null"},
       }) {
    RunOutput result = tolvik({"detect", "--json", "-p", c.root}, options);
    EXPECT_EQ(result.status, 0) << c.root;
    EXPECT_EQ(result.err, "") << c.root;
    // Checks the fields in a fixed order against the plain report's values. Whatever lies between
    // the version and kernel fields is not compared, so only the start and end of the output are
    // checked.
    const std::string expectedStart =
        "{\n  \"format\": 1,\n  \"tolvik_version\": \"" TOLVIK_VERSION "\",\n  \"id\": \"" + id +
        "\",\n  \"name\": \"" + fieldOf(text, "  系统名称:   ") + "\",\n  \"distro\": \"" +
        fieldOf(text, "  发行版:     ") + "\",\n  \"version\": \"" + fieldOf(text, "  版本:       ") + "\",\n";
    EXPECT_TRUE(result.out.starts_with(expectedStart)) << result.out;
    const std::string expectedEnd = ",\n  \"kernel\": \"6.1.0-test\",\n  \"arch\": \"" + arch +
                                    "\",\n  \"package_manager\": \"" + fieldOf(text, "  包管理器:   ") +
                                    "\",\n  \"packages_dir\": \"" + c.root + "\",\n  \"os_dir\": " + c.osDir + "\n}\n";
    EXPECT_TRUE(result.out.ends_with(expectedEnd)) << result.out;
  }
}

TEST_F(DetectTest, JsonIsHiddenFromTheHelp) {
  RunOptions options;
  options.env = env({"NO_COLOR=1"});
  RunOutput help = tolvik({"detect", "--help"}, options);
  EXPECT_EQ(help.status, 0);
  // The hidden --json flag must not show up anywhere in detect's help.
  EXPECT_EQ(help.out.find("json"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace tolvik::test
