// Checking one OS directory: a table of small package folders, one finding
// (or a related few) each, with the exact lines a report shows.
#include "check/check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::check {
namespace {

using Lines = std::vector<std::string>;

// One entry of a case's package tree. With linkTo empty it is written as a regular file with
// content and mode. Otherwise only a symbolic link to linkTo is made, and content and mode go
// unused.
struct File {
  std::string path;  // under the OS directory "os"
  std::string content;
  // 0644 lets other users read the file. scriptOf uses 0755 instead, and the unreadable-script
  // case passes 0750 to draw its warning.
  unsigned mode = 0644;
  // The target is stored as written and resolves from the link's own folder, so "../install.sh"
  // placed at a/files/here leads to a/install.sh.
  std::string linkTo{};  // a symbolic link with this target instead of a file
};

// One table row is the files laid out under "os" plus the report lines checkOSDir must give for
// them. Lines are compared in full and in order, so an empty list means the check must find
// nothing at all.
struct Case {
  const char* title;
  std::vector<File> files;
  Lines expected;  // "LEVEL PATH[:LINE[:COL]]: MESSAGE", the root shown as ROOT
};

// GoogleTest calls PrintTo to show a parameter in failure output. Printing only the title avoids
// dumping every file's content.
void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

// A shebang line and a final newline, with no CR and no byte-order mark. It draws none of the
// script warnings the table provokes with other texts.
const std::string script = "#!/bin/bash\necho ok\n";
// `sha256sum` of "data\n" and of "other\n".
const std::string dataSum = "6667b2d1aab6a00caa5aee5af8ad9f1465e567abf1c209d15727d57b3e8f6e5f";
const std::string otherSum = "7e4fa2eb8c7ac089739d5defc4489fad68a100d92082ca35c6b40a4524821f87";

File manifest(std::string folder, std::string text) { return {folder + "/package.yaml", std::move(text)}; }
// Defaults to the clean script, executable and readable by everyone. Warning cases override text
// or mode so that each provokes exactly its own finding.
File scriptOf(std::string folder, std::string text = script, unsigned mode = 0755) {
  return {folder + "/install.sh", std::move(text), mode};
}

// clang-format off
const Case cases[] = {
    {"clean package",
     {manifest("a", "name: a\nversion: 1.0\ndependencies: [B]\nenv_vars: {A_1: x}\npost_install: [bash post.sh]\n"),
      scriptOf("a"), {"a/post.sh", script}, manifest("b", "extra: anything\n"), scriptOf("b"),
      {"a/files/here", "", 0644, "../install.sh"}},
     {}},

    // Errors.
    {"syntax error",
     {manifest("a", "name: a\n  version: 1\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:2:10: YAML 语法错误: mapping values are not allowed in this context"}},
    {"text after the value", {manifest("a", "{name: a} x\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:1:11: YAML 语法错误: did not find expected <document start>"}},
    {"wrong shape", {manifest("a", "name: a\ntags: web\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:2:7: tags 应为列表"}},
    {"repeated key", {manifest("a", "version: 1\nversion: 2\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:2:1: 重复的键 version"}},
    {"manifest only as package.yml", {{"a/package.yml", "tags: web\n"}, scriptOf("a")},
     {"ERROR ROOT/os/a/package.yml:1:7: tags 应为列表"}},
    // A manifest is meant here, as list counts the folder among the skipped ones.
    {"manifest is a link to nowhere", {{"a/package.yaml", "", 0, "nowhere.yaml"}, scriptOf("a")},
     {"ERROR ROOT/os/a: 清单无法读取: open ROOT/os/a/package.yml: No such file or directory"}},
    {"missing script", {manifest("a", "name: a\n")},
     {"ERROR ROOT/os/a/package.yaml: 找不到安装脚本 ROOT/os/a/install.sh"}},
    {"missing script at script_path", {manifest("a", "name: a\nscript_path: bin/setup.sh\n")},
     {"ERROR ROOT/os/a/package.yaml:2:1: 找不到安装脚本 ROOT/os/a/bin/setup.sh"}},
    {"script is a directory", {manifest("a", "script_path: bin\n"), {"a/bin/x", ""}},
     {"ERROR ROOT/os/a/package.yaml:1:1: 安装脚本 ROOT/os/a/bin 不是普通文件"}},
    {"dependency names no package", {manifest("a", "dependencies: [b, Nosuch]\n"), scriptOf("a"), manifest("b", ""), scriptOf("b")},
     {"ERROR ROOT/os/a/package.yaml:1:19: 依赖 [Nosuch] 不是这个系统目录中的软件包"}},
    {"dependency with a broken manifest",
     {manifest("a", "dependencies:\n  - b\n"), scriptOf("a"), manifest("b", "name: [b\n"), scriptOf("b")},
     {"ERROR ROOT/os/a/package.yaml:2:5: 依赖 [b] 的文件夹 ROOT/os/b 没有可用的清单",
      "ERROR ROOT/os/b/package.yaml:2:1: YAML 语法错误: did not find expected ',' or ']'"}},
    {"dependency cycle",
     {manifest("c", "dependencies: [a]\n"), scriptOf("c"), manifest("a", "dependencies: [b]\n"), scriptOf("a"),
      manifest("b", "dependencies: [x, c]\n"), scriptOf("b"), manifest("x", ""), scriptOf("x")},
     {"ERROR ROOT/os/a/package.yaml:1:16: 循环依赖: a → b → c → a"}},
    {"package depending on itself", {manifest("a", "name: A\ndependencies: [a]\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:2:16: 循环依赖: a → a"}},
    {"bad variable names", {manifest("a", "env_vars:\n  A=B: 1\n  \"\": 2\n  OK: 3\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:2:3: env_vars 中的变量名 A=B 含有 \"=\"",
      "ERROR ROOT/os/a/package.yaml:3:3: env_vars 中的变量名为空"}},
    {"NUL in values", {manifest("a", "pre_install: [\"x\\0y\"]\nenv_vars: {A: \"\\0\"}\n"), scriptOf("a")},
     {"ERROR ROOT/os/a/package.yaml:1:15: pre_install 的值含有 NUL 字节",
      "ERROR ROOT/os/a/package.yaml:2:15: env_vars.A 的值含有 NUL 字节"}},
    {"two folders giving one name",
     {manifest("a", "name: x\n"), scriptOf("a"), manifest("b", "version: 2\nname: X\n"), scriptOf("b"),
      manifest("x", ""), scriptOf("x")},
     {"ERROR ROOT/os/a/package.yaml:1:1: 软件包名 [x] 也由文件夹 ROOT/os/x 给出: 加载时它生效，这个文件夹被隐藏",
      "ERROR ROOT/os/b/package.yaml:2:1: 软件包名 [x] 也由文件夹 ROOT/os/x 给出: 加载时它生效，这个文件夹被隐藏"}},

    // Warnings.
    {"misspelt key", {manifest("a", "dependecies: [b]\nName: a\nNAME: b\nextra: 1\n"), scriptOf("a")},
     {"WARNING ROOT/os/a/package.yaml:1:1: 未知的键 dependecies 会被忽略，是否应为 dependencies?",
      "WARNING ROOT/os/a/package.yaml:2:1: 未知的键 Name 会被忽略，是否应为 name?"}},
    {"script with CRLF", {manifest("a", ""), scriptOf("a", "#!/bin/bash\necho a\r\necho b\r\n")},
     {"WARNING ROOT/os/a/install.sh:2: 使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分"}},
    {"script with a byte-order mark", {manifest("a", ""), scriptOf("a", "\xEF\xBB\xBF#!/bin/bash\n")},
     {"WARNING ROOT/os/a/install.sh:1:1: 以 UTF-8 字节序标记 (BOM) 开头，bash 会把它当作第一条命令的一部分"}},
    {"script without a final newline", {manifest("a", ""), scriptOf("a", "#!/bin/bash\necho a")},
     {"WARNING ROOT/os/a/install.sh:2: 文件末尾没有换行符"}},
    {"command file with CRLF",
     {manifest("a", "pre_install: [bash scripts/pre.sh --now, /bin/true]\npost_install: [./post]\n"), scriptOf("a"),
      {"a/scripts/pre.sh", "echo a\r\n"}, {"a/post", "#!/bin/sh\r\n"}, {"a/data", "a\r\n"}},
     {"WARNING ROOT/os/a/post:1: 使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分",
      "WARNING ROOT/os/a/scripts/pre.sh:1: 使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分"}},
    {"script_path outside the folder",
     {manifest("a", "script_path: ../b/install.sh\n"), manifest("b", ""), scriptOf("b")},
     {"WARNING ROOT/os/a/package.yaml:1:1: script_path 指向软件包文件夹之外: ROOT/os/b/install.sh"}},
    {"links leading out",
     {manifest("a", ""), scriptOf("a"), {"a/files/etc", "", 0, "/etc/hostname"}, {"a/files/sibling", "", 0, "../../b"},
      {"a/files/inside", "", 0, "../install.sh"}, manifest("b", ""), scriptOf("b")},
     {"WARNING ROOT/os/a/files/etc: 符号链接指向软件包根目录之外: /etc/hostname",
      "WARNING ROOT/os/a/files/sibling: 符号链接指向软件包文件夹之外: ../../b"}},
    {"script not readable by others", {manifest("a", ""), scriptOf("a", script, 0750)},
     {"WARNING ROOT/os/a/install.sh: 安装脚本对其他用户不可读 (权限 0750)，非 root 用户运行的安装无法读取它"}},
    {"empty script", {manifest("a", ""), scriptOf("a", "")}, {"WARNING ROOT/os/a/install.sh: 安装脚本为空"}},
    {"checksum given", {manifest("a", "checksum: sha256:00\n"), scriptOf("a")},
     {"WARNING ROOT/os/a/package.yaml:1:1: 给出了 checksum，但 tolvik 不校验它: 安装时不会核对任何文件"}},
    {"checksum of the folder's files in sha256sum's form, all matching",
     {manifest("a", "checksum: \"" + dataSum + "  data\\n" + otherSum + "  other\"\n"), scriptOf("a"),
      {"a/data", "data\n"}, {"a/other", "other\n"}},
     {}},
    {"checksum naming a changed and a missing file",
     {manifest("a", "checksum: |\n  " + dataSum + "  other\n  " + dataSum + "  gone\n"), scriptOf("a"),
      {"a/other", "other\n"}},
     {"ERROR ROOT/os/a/package.yaml:1:1: checksum 与文件 other 不符",
      "ERROR ROOT/os/a/package.yaml:1:1: checksum 与文件 gone 不符: 文件不存在或无法读取"}},
    {"checksum in sha256sum's form naming a path or a link",
     {manifest("a", "checksum: \"" + dataSum + "  ../b/data\"\n"), scriptOf("a"), manifest("b", ""), scriptOf("b"),
      manifest("c", "checksum: \"" + dataSum + "  data\"\n"), scriptOf("c"), {"c/data", "", 0, "../b/data"},
      {"b/data", "data\n"}},
     {"WARNING ROOT/os/a/package.yaml:1:1: 给出了 checksum，但 tolvik 不校验它: 安装时不会核对任何文件",
      "WARNING ROOT/os/c/data: 符号链接指向软件包文件夹之外: ../b/data",
      "ERROR ROOT/os/c/package.yaml:1:1: checksum 与文件 data 不符: 文件不存在或无法读取"}},
    {"folder without a manifest", {scriptOf("a")},
     {"WARNING ROOT/os/a: 没有 package.yaml 或 package.yml，这个文件夹不会作为软件包加载"}},
};
// clang-format on

// The report's line, the temporary root written ROOT wherever it stands.
std::string lineOf(const Finding& finding, const std::string& root) {
  std::string line = (finding.level == Level::Error ? "ERROR " : "WARNING ") + finding.path;
  if (finding.mark.line > 0) line += ":" + std::to_string(finding.mark.line);
  if (finding.mark.line > 0 && finding.mark.column > 0) line += ":" + std::to_string(finding.mark.column);
  line += ": " + finding.message;
  // Every occurrence is replaced, in the message as well as the path, because messages such as the
  // missing-script one name a second path under the root. The search resumes at the replaced
  // position.
  for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
    line.replace(at, root.size(), "ROOT");
  return line;
}

// Every line of the report, in its order.
Lines linesOf(const DirReport& report, const std::string& root) {
  Lines lines;
  // Lines are kept in the order forEachFinding gives the findings. The tests compare that order as
  // is, so it is part of what they check.
  report.forEachFinding([&](const Finding& finding) { lines.push_back(lineOf(finding, root)); });
  return lines;
}

// The fixture holds no state of its own; each Case in the table runs as one test.
class CheckOSDir : public testing::TestWithParam<Case> {};

TEST_P(CheckOSDir, ReportsExactly) {
  const Case& c = GetParam();
  test::TempDir root;
  for (const File& file : c.files) {
    const std::string path = root / ("os/" + file.path);
    if (file.linkTo.empty()) {
      test::writeFile(path, file.content, file.mode);
    } else {
      // create_symlink does not create missing folders, so the link's parent (everything before
      // the last '/') is made first.
      test::makeDirs(path.substr(0, path.rfind('/')));
      std::filesystem::create_symlink(file.linkTo, path);
    }
  }
  // The os directory is made after the files, so it exists even if a case lists none.
  test::makeDirs(root / "os");
  // The report's paths carry the temporary root. linesOf writes it as ROOT, so the expected lines
  // do not depend on where the root was made.
  const DirReport report = checkOSDir(root.path(), "os");
  EXPECT_EQ(linesOf(report, root.path()), c.expected);
}

// Each row of cases becomes one test, named through test::titleName.
INSTANTIATE_TEST_SUITE_P(Table, CheckOSDir, testing::ValuesIn(cases), test::titleName<Case>);

// Large directories are checked on several threads; the findings must come
// in folder order all the same, each folder's in text order.
TEST(CheckOSDir, ManyFoldersReportInFolderOrder) {
  test::TempDir root;
  // 600 folders are enough that the check runs on several threads, per the comment above. The
  // expected lines are built in folder order to test the merge.
  constexpr int folders = 600;
  Lines expected;
  for (int i = 0; i < folders; ++i) {
    char name[16];
    // Zero-padding to three digits makes names sort as their numbers do, e.g. f009 before f010.
    // The expected lines follow that order.
    std::snprintf(name, sizeof name, "f%03d", i);
    const std::string folder = root / ("os/" + std::string(name));
    // Every ninth folder (0, 9, 18, …) gets a non-list tags. Only the tags error is expected for
    // it, so a manifest that fails this way draws no checksum warning as well.
    if (i % 9 == 0) {
      test::writeFile(folder + "/package.yaml", "tags: x\nchecksum: y\n");
      expected.push_back("ERROR ROOT/os/" + std::string(name) + "/package.yaml:1:7: tags 应为列表");
    } else if (i % 13 == 0) {
      test::writeFile(folder + "/package.yaml", "checksum: y\n");
      expected.push_back("ERROR ROOT/os/" + std::string(name) + "/package.yaml: 找不到安装脚本 ROOT/os/" +
                         std::string(name) + "/install.sh");
      expected.push_back("WARNING ROOT/os/" + std::string(name) +
                         "/package.yaml:1:1: 给出了 checksum，但 tolvik 不校验它: 安装时不会核对任何文件");
      continue;
    } else {
      // All other folders are clean and add no expected line.
      test::writeFile(folder + "/package.yaml", "version: 1\n");
    }
    test::writeFile(folder + "/install.sh", script, 0755);
  }
  const DirReport report = checkOSDir(root.path(), "os");
  // folders() counts every folder checked, the clean ones included.
  EXPECT_EQ(report.folders(), std::size_t(folders));
  EXPECT_EQ(linesOf(report, root.path()), expected);
}

// Only directories are listed, sorted by name: kylin-v10 is made after ubuntu-22.04 but comes
// first. The README file is left out, and so is the symbolic link to a directory.
TEST(OSDirNames, DirectoriesOnlyInListingOrder) {
  test::TempDir root;
  test::makeDirs(root / "ubuntu-22.04");
  test::makeDirs(root / "kylin-v10");
  test::writeFile(root / "README", "");
  std::filesystem::create_directory_symlink(root / "kylin-v10", root / "alias");
  // A missing root gives an empty optional rather than an empty list, which the next line checks.
  // value() here therefore relies on the listing succeeding.
  EXPECT_EQ(osDirNames(root.path()).value(), (Lines{"kylin-v10", "ubuntu-22.04"}));
  EXPECT_FALSE(osDirNames(root / "nowhere").has_value());
}

}  // namespace
}  // namespace tolvik::check
