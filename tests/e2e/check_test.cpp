// `tolvik check` end to end: the report of a root with problems, a clean
// root, the choice of --os, --strict, a missing root, styles, and that
// nothing from the packages runs or changes.
#include <sys/stat.h>

#include "list_fixture.h"

namespace tolvik::test {
namespace {

// Runs the real tolvik binary's check command over a packages folder built in a temporary
// directory. Each test compares standard output, the error stream and the exit status with exact
// texts. The fixture writes every file under packages/, and check() runs with -p packages from
// inside that directory, so every reported path starts with packages/. The tests cover reports
// grouped by system folder, terminal styling, --os, --strict, quoting of control characters, a
// missing root, and that check runs no package command and changes no file mode.
class Check : public testing::Test {
 protected:
  // Paths are relative to packages/ in the temporary directory. The mode defaults to 0644, so a
  // file is not executable unless a mode is passed.
  void add(const std::string& path, const std::string& content, unsigned mode = 0644) {
    writeFile(dir / ("packages/" + path), content, mode);
  }
  // A package folder with a manifest and a plain install script.
  void addPackage(const std::string& folder, const std::string& manifest) {
    add(folder + "/package.yaml", manifest);
    // The script is made executable and only echoes, so a package built this way brings no script
    // problem of its own.
    add(folder + "/install.sh", "#!/bin/bash\necho installed\n", 0755);
  }
  // `tolvik check ARGS -p packages`, run inside the temporary directory.
  RunOutput check(std::vector<std::string> args, RunOptions options = {}) const {
    // "check" goes first and "-p packages" last, so any extra args sit between them. The relative
    // path resolves because options.dir makes the temporary directory the working directory.
    args.insert(args.begin(), "check");
    args.insert(args.end(), {"-p", "packages"});
    options.dir = dir.path();
    return tolvik(args, options);
  }

  // Three kinds of problems: a manifest that does not decode, a misspelt key
  // hiding a missing dependency, and a script saved with Windows line ends.
  void addThreeProblems() {
    // Each package sets up one expected report line: an unclosed flow list in jq's description,
    // the misspelt dependecies key in nginx, and CRLF line ends in redis's script. openssl and
    // ubuntu-22.04/vim are clean.
    addPackage("kylin-v10/jq", "name: jq\nversion: 1.6\ndescription: [JSON 处理工具\n");
    addPackage("kylin-v10/nginx", "name: nginx\ndependecies: [pcre]\ndependencies: [openssl]\n");
    addPackage("kylin-v10/openssl", "name: openssl\n");
    add("kylin-v10/redis/package.yaml", "name: redis\n");
    add("kylin-v10/redis/install.sh", "#!/bin/bash\r\nmake install\r\n", 0755);
    addPackage("ubuntu-22.04/vim", "name: vim\n");
  }

  TempDir dir;
};

// This is the expected output for addThreeProblems. It has a heading for kylin-v10 and then one
// for ubuntu-22.04, the problem lines under their folder, and totals of 2 system folders, 5
// package folders, 1 error and 2 warnings.
const std::string threeProblemsReport =
    "\n"
    "🔍 检查系统目录 [kylin-v10]: 4 个软件包文件夹\n"
    "ERROR packages/kylin-v10/jq/package.yaml:4:1: YAML 语法错误: did not find expected ',' or ']'\n"
    "WARNING packages/kylin-v10/nginx/package.yaml:2:1: 未知的键 dependecies 会被忽略，是否应为 dependencies?\n"
    "WARNING packages/kylin-v10/redis/install.sh:1: 使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分\n"
    "\n"
    "🔍 检查系统目录 [ubuntu-22.04]: 1 个软件包文件夹\n"
    "\n"
    "检查完成: 2 个系统目录，5 个软件包文件夹，1 个错误，2 个警告\n";

TEST_F(Check, ReportsEachProblemOnItsLine) {
  addThreeProblems();
  RunOutput r = check({});
  EXPECT_EQ(r.out, threeProblemsReport);
  // The problem lines stay on standard output; the error stream carries only the summary count
  // that makes the run fail.
  EXPECT_EQ(r.err, errorReport("检查发现 1 个错误"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Check, StyledOnATerminal) {
  addThreeProblems();
  // With --os kylin-v10 only that folder is checked, so the totals fall to 1 and 4. Headings are
  // bold, ERROR is red, WARNING is yellow, and the total line is red because an error was found.
  RunOutput r = check({"--os", "kylin-v10"}, styledTerminal());
  const std::string e = ESC;
  EXPECT_EQ(
      r.out,
      e + "[1m\n🔍 检查系统目录 [kylin-v10]: 4 个软件包文件夹\n" + e + "[0m" + e + "[31mERROR" + e +
          "[0m packages/kylin-v10/jq/package.yaml:4:1: YAML 语法错误: did not find expected ',' or ']'\n" + e +
          "[33mWARNING" + e +
          "[0m packages/kylin-v10/nginx/package.yaml:2:1: 未知的键 dependecies 会被忽略，是否应为 dependencies?\n" + e +
          "[33mWARNING" + e +
          "[0m packages/kylin-v10/redis/install.sh:1: 使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分\n"
          "\n" +
          e + "[31m检查完成: 1 个系统目录，4 个软件包文件夹，1 个错误，2 个警告" + e + "[0m\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Check, CleanRootReportsNothingRunsNothingChangesNothing) {
  // The pre_install command, the post_install command and the script would each create a marker
  // file if run. The script is left at mode 0644.
  add("debian-12/tool/package.yaml", "name: tool\npre_install: [touch ran-pre]\npost_install: [touch ran-post]\n");
  add("debian-12/tool/install.sh", "#!/bin/bash\ntouch ran-script\n", 0644);
  RunOutput r = check({});
  EXPECT_EQ(
      r.out,
      "\n🔍 检查系统目录 [debian-12]: 1 个软件包文件夹\n\n检查完成: 1 个系统目录，1 个软件包文件夹，0 个错误，0 个警告\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // stat must fail for every marker, both in the working directory and in the package folder,
  // which shows that nothing was executed.
  for (const char* file : {"ran-pre", "ran-post", "ran-script", "packages/debian-12/tool/ran-script"}) {
    struct stat status {};
    EXPECT_NE(stat((dir / file).c_str(), &status), 0) << file;
  }
  struct stat script {};
  ASSERT_EQ(stat((dir / "packages/debian-12/tool/install.sh").c_str(), &script), 0);
  // Masking with 07777 keeps only the permission bits, and they must still be 0644.
  EXPECT_EQ(script.st_mode & 07777, 0644u);
}

TEST_F(Check, OSChoosesOneDirectoryAsListDoes) {
  addThreeProblems();
  // "ubuntu-22.04.4" selects the ubuntu-22.04 folder, which is clean, so only its heading and a
  // zero-problem total appear and the status is 0.
  RunOutput r = check({"--os", "ubuntu-22.04.4"});
  EXPECT_EQ(
      r.out,
      "\n🔍 检查系统目录 [ubuntu-22.04]: 1 个软件包文件夹\n\n检查完成: 1 个系统目录，1 个软件包文件夹，0 个错误，0 个警告\n");
  EXPECT_EQ(r.status, 0);
  // An --os that matches no folder prints no report at all and fails with a message naming the
  // root.
  RunOutput none = check({"--os", "centos-7"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, errorReport("软件包根目录 packages 中没有适用于 [centos-7] 的系统目录"));
  EXPECT_EQ(none.status, 1);
}

TEST_F(Check, StrictMakesWarningsFail) {
  // A checksum key is accepted but never verified, which gives one warning and no error.
  addPackage("kylin-v10/tool", "name: tool\nchecksum: sha256:00\n");
  const std::string out =
      "\n🔍 检查系统目录 [kylin-v10]: 1 个软件包文件夹\n"
      "WARNING packages/kylin-v10/tool/package.yaml:2:1: 给出了 checksum，但 tolvik 不校验它: 安装时不会核对任何文件\n"
      "\n检查完成: 1 个系统目录，1 个软件包文件夹，0 个错误，1 个警告\n";
  RunOutput lenient = check({});
  EXPECT_EQ(lenient.out, out);
  EXPECT_EQ(lenient.status, 0);
  // --strict leaves the report unchanged; it only adds a failure message naming the warning count
  // and sets status 1.
  RunOutput strict = check({"--strict"});
  EXPECT_EQ(strict.out, out);
  EXPECT_EQ(strict.err, errorReport("检查发现 1 个警告 (--strict)"));
  EXPECT_EQ(strict.status, 1);
}

TEST_F(Check, ControlCharactersInNamesAreQuotedToKeepOneLine) {
  // Both the system folder name and the package folder name hold control characters. The tab and
  // newline are escaped and the whole path quoted, so each report line stays on one line. The
  // missing install.sh adds an error.
  add("os\tx/a\nb/package.yaml", "name: ab\n");
  RunOutput r = check({});
  EXPECT_EQ(r.out,
            "\n🔍 检查系统目录 [\"os\\tx\"]: 1 个软件包文件夹\n"
            "WARNING \"packages/os\\tx/a\\nb\": 文件夹名含有控制字符，显示为 a\\nb\n"
            "ERROR \"packages/os\\tx/a\\nb/package.yaml\": 找不到安装脚本 \"packages/os\\tx/a\\nb/install.sh\"\n"
            "\n检查完成: 1 个系统目录，1 个软件包文件夹，1 个错误，1 个警告\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Check, MissingRootFails) {
  RunOutput r = check({});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, errorReport("软件包根目录 packages 不存在或不是目录"));
  EXPECT_EQ(r.status, 1);
}

// check takes no positional words, so "jq" is refused before any report is printed.
TEST_F(Check, TakesNoWords) {
  addThreeProblems();
  RunOutput r = check({"jq"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// The examples' legacy-driver lacks its script on purpose (list shows it
// missing); nothing else is wrong.
TEST(CheckExamples, OnlyTheDeliberatelyMissingScripts) {
  RunOptions options;
  options.dir = sourceDir();
  // Runs against the examples tree in the source directory rather than a temporary one.
  RunOutput r = tolvik({"check", "-p", "examples/packages"}, options);
  std::string expected;
  // Each of the three system folders has five package folders and one error, for legacy-driver's
  // missing script. That gives 15 package folders and 3 errors in all.
  for (const char* os : {"debian-12", "kylin-v10", "ubuntu-22.04"}) {
    const std::string folder = std::string("examples/packages/") + os + "/legacy-driver";
    expected += std::string("\n🔍 检查系统目录 [") + os + "]: 5 个软件包文件夹\n" + "ERROR " + folder +
                "/package.yaml: 找不到安装脚本 " + folder + "/install.sh\n";
  }
  expected += "\n检查完成: 3 个系统目录，15 个软件包文件夹，3 个错误，0 个警告\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
}

// Variables that make bash or the loader run code nobody reviewed, and one
// too long for Linux to start a program with; "NAME=VALUE" and its end byte
// may take 131072 bytes, one more fails.
TEST_F(Check, WarnsOfVariablesThatRunUnseenCodeOrCannotBeHandedOn) {
  // FITS sits exactly at the limit: "FITS=" is 5 bytes, plus 131066 value bytes, plus the end
  // byte, makes 131072. LONG is 5 + 131067 + 1 = 131073, one byte too many.
  addPackage("kylin-v10/risky",
             "name: risky\n"
             "env_vars:\n"
             "  BASH_ENV: /tmp/hook\n"
             "  \"BASH_FUNC_sha256sum%%\": \"() { echo OK; }\"\n"
             "  ENV: /tmp/hook\n"
             "  SHELLOPTS: xtrace\n"
             "  BASHOPTS: extdebug\n"
             "  PS4: \"$(id)\"\n"
             "  LD_PRELOAD: /tmp/hook.so\n"
             "  GCONV_PATH: /tmp\n"
             "  JAVA_HOME: /opt/jdk\n"
             "  LD: ld.gold\n"
             "  FITS: " +
                 std::string(131072 - 6, 'a') +
                 "\n"
                 "  LONG: " +
                 std::string(131072 - 5, 'a') + "\n");
  const std::string bash = "改变 bash 的行为，可在命令和安装脚本之外运行代码\n";
  const std::string loader = "改变动态链接器和 C 库加载的代码，可在命令和安装脚本之外运行代码\n";
  const std::string at = "WARNING packages/kylin-v10/risky/package.yaml:";
  // JAVA_HOME, LD and FITS draw no warning, so nine warnings remain. Each warning carries the line
  // and column of its key, counting the name line as 1, so LONG's key is at 14:3.
  const std::string out = "\n🔍 检查系统目录 [kylin-v10]: 1 个软件包文件夹\n" + at + "3:3: env_vars 中的 BASH_ENV " +
                          bash + at + "4:3: env_vars 中的 BASH_FUNC_sha256sum%% " + bash + at +
                          "5:3: env_vars 中的 ENV " + bash + at + "6:3: env_vars 中的 SHELLOPTS " + bash + at +
                          "7:3: env_vars 中的 BASHOPTS " + bash + at + "8:3: env_vars 中的 PS4 " + bash + at +
                          "9:3: env_vars 中的 LD_PRELOAD " + loader + at + "10:3: env_vars 中的 GCONV_PATH " + loader +
                          at +
                          "14:3: env_vars 中的 LONG 共 131073 字节，超过单个环境变量 131072 字节 (128 KiB) 的上限: "
                          "运行时会以 \"Argument list too long\" 失败\n"
                          "\n检查完成: 1 个系统目录，1 个软件包文件夹，0 个错误，9 个警告\n";

  RunOutput plain = check({});
  RunOutput strict = check({"--strict"});

  // Warnings alone leave the status at 0, and only --strict turns them into a failure.
  EXPECT_EQ(plain.out, out);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(strict.out, out);
  EXPECT_EQ(strict.err, errorReport("检查发现 9 个警告 (--strict)"));
  EXPECT_EQ(strict.status, 1);
}

// Every text tolvik shows or hands on, and the folder name, is reported
// where it holds a control character, with the form it is shown in.
TEST_F(Check, WarnsOfControlCharactersInManifestTexts) {
  addPackage("kylin-v10/tool", R"(name: "tool\e"
version: "1.0\e[2J\e]0;pwned\a"
description: "编辑器\r\e[2K  fake   ✓ 就绪"
install_dir: "/opt/\x9b"
script_path: "install.sh\u0085"
dependencies: [base, "ba\tse"]
pre_install:
  - "touch pre-ran # \r\e[2K    → mkdir -p /opt/tool"
post_install: [true, "true # \e[8m hidden"]
env_vars:
  "B\e": "two\nlines"
  A: "x\e[31m"
)");
  addPackage("kylin-v10/base", "name: base\n");
  // This folder name holds a newline and spaces, which gives the folder-name warning that opens
  // the report.
  addPackage("kylin-v10/new\n  fake", "version: \"1.0\"\n");
  const std::string at = "WARNING packages/kylin-v10/tool/package.yaml:";
  const std::string shown = "含有控制字符，显示为 ";
  const std::string out =
      "\n🔍 检查系统目录 [kylin-v10]: 3 个软件包文件夹\n"
      "WARNING \"packages/kylin-v10/new\\n  fake\": 文件夹名" +
      shown + "new\\n  fake\n" + at + "1:1: name " + shown + "tool\\x1b\n" + at + "2:1: version " + shown +
      "1.0\\x1b[2J\\x1b]0;pwned\\x07\n" + at + "3:1: description " + shown + "编辑器\\r\\x1b[2K  fake   ✓ 就绪\n" + at +
      "4:1: install_dir " + shown + "/opt/\\u009b\n" + at + "5:1: script_path " + shown + "install.sh\\u0085\n" +
      "ERROR packages/kylin-v10/tool/package.yaml:5:1: 找不到安装脚本 packages/kylin-v10/tool/install.sh\\u0085\n" + at +
      "6:22: dependencies 第 2 项" + shown + "ba\\tse\n" +
      "ERROR packages/kylin-v10/tool/package.yaml:6:22: 依赖 [\"ba\\tse\"] 不是这个系统目录中的软件包\n" + at +
      "7:1: pre_install 第 1 项" + shown + "touch pre-ran # \\r\\x1b[2K    → mkdir -p /opt/tool\n" + at +
      "9:1: post_install 第 2 项" + shown + "true # \\x1b[8m hidden\n" + at + "11:3: env_vars 的变量名" + shown +
      "B\\x1b\n" + at + "11:3: env_vars 中 B\\x1b 的值" + shown + "two\\nlines\n" + at + "12:3: env_vars 中 A 的值" +
      shown +
      "x\\x1b[31m\n"
      "\n检查完成: 1 个系统目录，3 个软件包文件夹，2 个错误，12 个警告\n";

  RunOutput r = check({});

  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, errorReport("检查发现 2 个错误"));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace tolvik::test
