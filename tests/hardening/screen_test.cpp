// Texts from the packages root and from scripts reach the screen with every
// control character written visibly: escape sequences, carriage returns and
// line breaks in names, versions, descriptions, commands, variables and a
// failed script's output cannot draw rows or lines tolvik did not print.
#include <gtest/gtest.h>

#include <functional>

#include "hardening/fixture.h"
#include "hardening/session.h"
#include "support/case_name.h"

namespace tolvik::test {
namespace {

// A command that hides behind a carriage return and a line erase what it
// really is, a version that clears the screen and sets the window title, a
// description drawing a status of its own, variables the plain dry run does
// not show.
const std::string hostileManifest = R"(version: "1.0\e[2J\e]0;pwned\a"
description: "编辑器\r\e[2K  fake   ✓ 就绪"
pre_install:
  - "touch pre-ran # \r\e[2K    → mkdir -p /opt/tool"
post_install:
  - "true # \e[8m hidden"
env_vars:
  B: "two\nlines"
  A: "x\e[31m"
)";

// A root with the hostile package "tool" and a folder whose name holds a line
// break followed by a fake row.
class HostileRoot : public PackagesRoot {
 public:
  HostileRoot() {
    addPackage("tool", hostileManifest);
    addPackage("new\n  fake                 9.9          ✓ 就绪", "version: \"1.0\"\ndescription: d\n");
  }
};

const std::string fakeRowName = R"(new\n  fake                 9.9          ✓ 就绪)";
const std::string toolVersion = R"(1.0\x1b[2J\x1b]0;pwned\x07)";
const std::string toolDescription = R"(编辑器\r\x1b[2K  fake   ✓ 就绪)";
const std::string preLine = R"(touch pre-ran # \r\x1b[2K    → mkdir -p /opt/tool)";
const std::string postLine = R"(true # \x1b[8m hidden)";

std::string dryRunNotice() { return "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n"; }

std::string toolDryRun(const HostileRoot& root, bool verbose) {
  const std::string env = "    [dry-run] 环境变量: A=x\\x1b[31m\n    [dry-run] 环境变量: B=two\\nlines\n";
  return systemLine() + dryRunNotice() + installHeader({"tool"}) + "  [1/1] 正在安装 tool ...\n" +
         (verbose ? env : "") + "    [dry-run] pre_install: " + preLine + "\n" + "    [dry-run] 将执行: bash " +
         root.folder("tool") + "/install.sh\n" + (verbose ? "    [dry-run] post_install: " + postLine + "\n" : "") +
         "         ✓ tool 安装成功 (Ns)\n\n" + summary(1, {});
}

struct View {
  const char* title;
  std::vector<std::string> args;
  std::function<std::string(const HostileRoot&)> shown;
};

void PrintTo(const View& view, std::ostream* out) { *out << view.title; }

class ControlCharacters : public testing::TestWithParam<View> {};

TEST_P(ControlCharacters, AreWrittenVisiblyInEveryView) {
  HostileRoot root;

  const RunOutput result = tolvikOn(root, GetParam().args);

  EXPECT_EQ(withoutDurations(result.out), GetParam().shown(root));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Views, ControlCharacters, testing::Values(
    // The columns are padded by the visible form: the long version pushes the row.
    View{"list", {"list"}, [](const HostileRoot&) {
      return listTable({listRow({fakeRowName, 0}, {"1.0", 9}, true, "d"),
                        listRow({"tool", 16}, {toolVersion, 0}, true, toolDescription)});
    }},
    View{"info", {"info", "tool"}, [](const HostileRoot&) {
      return "\n📋 软件包详情: tool\n" + rule(41) +
             "  名称:       tool\n"
             "  版本:       " + toolVersion + "\n"
             "  描述:       " + toolDescription + "\n"
             "  安装目录:   \n"
             "  安装脚本:   install.sh\n"
             "  依赖包:     []\n"
             "  安装后操作: [" + postLine + "]\n" + rule(41);
    }},
    View{"info of the folder with a line break", {"info", "new"}, [](const HostileRoot&) {
      return "\n📋 软件包详情: new (没有同名软件包, 显示的是 " + fakeRowName + ")\n" + rule(41) +
             "  名称:       " + fakeRowName + "\n"
             "  版本:       1.0\n"
             "  描述:       d\n"
             "  安装目录:   \n"
             "  安装脚本:   install.sh\n"
             "  依赖包:     []\n"
             "  安装后操作: []\n" + rule(41);
    }},
    View{"dry run", {"install", "--dry-run", "tool"}, [](const HostileRoot& root) { return toolDryRun(root, false); }},
    // With -v the review shows what the plain dry run leaves out: the
    // variables, sorted, and the post-install commands.
    View{"verbose dry run", {"install", "--dry-run", "-v", "tool"}, [](const HostileRoot& root) {
      return toolDryRun(root, true);
    }},
    // The echo of each command is tolvik's; what the commands print is theirs.
    View{"verbose run", {"install", "-v", "tool"}, [](const HostileRoot&) {
      return systemLine() + installHeader({"tool"}) + "  [1/1] 正在安装 tool ...\n" +
             "    → " + preLine + "\n    → " + postLine + "\n" +
             "         ✓ tool 安装成功 (Ns)\n\n" + summary(1, {});
    }},
    View{"install of the folder with a line break", {"install", "new\n  fake                 9.9          ✓ 就绪"}, [](const HostileRoot&) {
      return systemLine() + installHeader({fakeRowName}) + installSuccess(1, 1, fakeRowName) + summary(1, {});
    }}),
    titleName<View>);
// clang-format on

// A failure names the medium's texts visibly, on the outcome line, in the
// summary and in the error report on standard error.
TEST(ControlCharacters, AreWrittenVisiblyInFailures) {
  PackagesRoot root;
  root.addPackage("needy", "dependencies: [\"ghost\\e[2J\\n  ✓ 全部安装完成！\"]\n");
  root.addPackage("fails", "pre_install: [\"false # \\e[2K\"]\n");

  const RunOutput missing = tolvikOn(root, {"install", "needy"});
  const RunOutput failed = tolvikOn(root, {"install", "fails"});

  // Dependency names are compared lower-cased.
  const std::string missingError = R"(软件包 [ghost\x1b[2j\n  ✓ 全部安装完成！] 不存在)";
  EXPECT_EQ(missing.out, systemLine());
  EXPECT_EQ(missing.err, "Error: " + missingError + "\n" + missingError + "\n");
  EXPECT_EQ(missing.status, 1);

  const std::string reason = R"(前置命令失败: 命令 [false # \x1b[2K] 执行失败: exit status 1)";
  // The hint names the folder with the line break on one line.
  HostileRoot hostile;
  const RunOutput hinted = tolvikOn(hostile, {"install", "new"});
  const std::string hintError = "软件包 [new] 不存在\n提示: 名称中含有 new 的软件包: " + fakeRowName;
  EXPECT_EQ(hinted.err, "Error: " + hintError + "\n" + hintError + "\n");
  EXPECT_EQ(hinted.status, 1);

  EXPECT_EQ(withoutDurations(failed.out), systemLine() + installHeader({"fails"}) +
                                              installFailure(1, 1, "fails", reason) + summary(0, {"fails: " + reason}));
  EXPECT_EQ(failed.status, 1);
}

// On a terminal tolvik's own styles stay and are the only escape sequences;
// a styled name is padded by its visible form.
TEST(ControlCharacters, LeaveOnlyTolviksOwnStylesOnATerminal) {
  HostileRoot root;
  SessionOptions options;
  options.terminal = true;
  options.env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "TERM=xterm", "HOME=/tmp",
                 "LANG=C.UTF-8"};
  Session run(tolvikBinary(), {"list", "-p", root.path(), "--os", osID}, options);
  ASSERT_EQ(run.finish(), 0) << run.err();

  const std::string ready = "\x1b[32m✓ 就绪\x1b[0m   ";
  EXPECT_NE(run.out().find("  \x1b[36m" + fakeRowName + "\x1b[0m 1.0" + std::string(10, ' ') + ready + " d\n"),
            std::string::npos)
      << run.out();
  EXPECT_NE(run.out().find("  \x1b[36mtool\x1b[0m" + std::string(8, ' ') + toolVersion + " " + ready + " " +
                           toolDescription + "\n"),
            std::string::npos)
      << run.out();
  std::string rest = run.out();
  for (const std::string style : {"\x1b[1m", "\x1b[36m", "\x1b[32m", "\x1b[0m"}) {
    for (auto at = rest.find(style); at != std::string::npos; at = rest.find(style)) rest.erase(at, style.size());
  }
  EXPECT_EQ(rest.find_first_of("\x1b\r\a"), std::string::npos) << rest;
}

// The shell shows a package's description in its completion menu.
TEST(ControlCharacters, AreWrittenVisiblyInCompletionDescriptions) {
  PackagesRoot root;
  root.addPackage("tool", R"(version: "1.0"
description: "编辑器\e]0;pwned\a\r\e[2K"
)");

  const RunOutput result = run(tolvikBinary(), {"__complete", "--", "install", "-p", root.path(), "--os", osID, ""});

  EXPECT_EQ(result.out, "values\ntool\t1.0 编辑器\\x1b]0;pwned\\x07\\r\\x1b[2K\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tolvik::test
