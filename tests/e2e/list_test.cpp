// `tolvik list` end to end: the table, styled and plain, the empty-registry
// notice, and the failures.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "list_fixture.h"

namespace tolvik::test {
namespace {

class List : public ReportFixture {
 protected:
  // jdk is available, vim has no install script.
  void addJdkAndVim() {
    // The version is quoted so it stays the text 9.0 rather than a YAML number.
    addPackage("jdk", "name: jdk\nversion: 17.0.2\ndescription: Java 运行环境\n");
    // With no install script, vim is counted but shown as missing.
    addPackage("vim", "name: vim\nversion: \"9.0\"\ndescription: 文本编辑器\n", false);
  }
};

const std::string jdkAndVimTable =
    "\n"
    "📦 可用软件包 [ubuntu-22.04]\n"
    "─────────────────────────────────────────────────────\n"
    "  名称                   版本           状态         描述\n"
    "─────────────────────────────────────────────────────\n"
    "  jdk                  17.0.2       ✓ 就绪             Java 运行环境\n"
    "  vim                  9.0          ✗ 缺失             文本编辑器\n"
    "─────────────────────────────────────────────────────\n"
    "  共 2 个软件包\n"
    "\n";

TEST_F(List, PlainTableCountsMissingPackages) {
  addJdkAndVim();
  // Output is not a terminal, so no escapes appear.
  RunOutput r = report({"list"});
  EXPECT_EQ(r.out, jdkAndVimTable);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(List, ExtraWordsAreIgnored) {
  addJdkAndVim();
  // Extra words do not filter the list; the full table is printed.
  RunOutput r = report({"list", "vim", "anything"});
  EXPECT_EQ(r.out, jdkAndVimTable);
  EXPECT_EQ(r.status, 0);
}

TEST_F(List, StyledTableCarriesEscapesInsideTheWidths) {
  addJdkAndVim();
  RunOutput r = report({"list"}, "ubuntu-22.04", styledTerminal());
  const std::string e = ESC;
  const std::string line = rule(53);
  // Each coloured cell's escape bytes, ESC[36m plus ESC[0m, nine in all, count toward its padded
  // width. The styled row therefore has nine spaces after jdk where the plain table has eighteen.
  EXPECT_EQ(r.out, e + "[1m\n📦 可用软件包 [ubuntu-22.04]\n" + e + "[0m" + line +
                       "  名称                   版本           状态         描述\n" + line + "  " + e + "[36mjdk" + e +
                       "[0m         17.0.2       " + e + "[32m✓ 就绪" + e +
                       "[0m    Java 运行环境\n"
                       "  " +
                       e + "[36mvim" + e + "[0m         9.0          " + e + "[33m✗ 缺失" + e + "[0m    文本编辑器\n" +
                       line + "  共 2 个软件包\n\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(List, LongValuesPushTheRowRight) {
  // The name overflows its 20-character column and the version its 12-character one; a single
  // space still separates each, and the rest of the row shifts right.
  addPackage("long", "name: a-package-name-over-twenty\nversion: 2024.01.31-beta\ndescription: 长\n");
  RunOutput r = report({"list"});
  EXPECT_NE(r.out.find("\n  a-package-name-over-twenty 2024.01.31-beta ✓ 就绪             长\n"), std::string::npos)
      << r.out;
}

TEST_F(List, HeaderShowsOSAsTyped) {
  addJdkAndVim();
  // The header echoes --os as typed, while the count of 2 shows that the lowercase ubuntu-22.04
  // directory was still read.
  RunOutput r = report({"list"}, "Ubuntu-22.04");
  EXPECT_TRUE(r.out.starts_with("\n📦 可用软件包 [Ubuntu-22.04]\n")) << r.out;
  EXPECT_NE(r.out.find("  共 2 个软件包\n"), std::string::npos) << r.out;
}

TEST_F(List, NoOSDirectoryPrintsNoticeWithRootAsTyped) {
  addJdkAndVim();
  // The root keeps its trailing "//" in the notice, exactly as passed.
  RunOutput r = tolvik({"list", "--os", "centos-7", "-p", root.path() + "//"});
  EXPECT_EQ(r.out,
            "⚠  当前系统 [centos-7] 没有可用的离线安装包\n"
            "   请检查 " +
                root.path() + "// 目录是否包含对应系统的安装包\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(List, DefaultRootIsPackagesInWorkingDirectory) {
  // Without a name field the folder name is used. With no script the package is missing. With no
  // -p the root is ./packages under the working directory.
  writeFile(root / "packages/kylin-v10/tool/package.yaml", "version: 1\n");
  RunOptions inRoot;
  inRoot.dir = root.path();
  RunOutput r = tolvik({"list", "--os", "kylin-v10"}, inRoot);
  EXPECT_NE(r.out.find("  tool                 1            ✗ 缺失             \n"), std::string::npos) << r.out;
}

TEST_F(List, StyledNoticeKeepsLineBreaksInsideTheStyle) {
  // Only another system's directory exists, so kylin-v10 gets the notice; each of its lines is
  // styled separately, with the newline before the reset.
  makeDirs(root / "packages/centos-7");
  RunOptions options = styledTerminal();
  options.dir = root.path();
  RunOutput r = tolvik({"list", "--os", "kylin-v10"}, options);
  const std::string e = ESC;
  EXPECT_EQ(r.out, e + "[33m⚠  当前系统 [kylin-v10] 没有可用的离线安装包\n" + e + "[0m" + e +
                       "[33m   请检查 ./packages 目录是否包含对应系统的安装包\n" + e + "[0m");
}

TEST_F(List, OSDirectoryOfOnlyBrokenFoldersIsEmpty) {
  // bad counts as the one skipped folder. loose.yaml lies directly in the OS directory, not in a
  // package folder, and is not counted.
  addPackage("bad", "tags: web\n");
  writeFile(root / "ubuntu-22.04/loose.yaml", "name: loose\n");
  RunOutput r = report({"list"});
  EXPECT_EQ(r.out,
            "⚠  当前系统 [ubuntu-22.04] 没有可用的离线安装包\n"
            "   请检查 " +
                root.path() + " 目录是否包含对应系统的安装包\n");
  EXPECT_EQ(r.err, skippedNotice(1));
  EXPECT_EQ(r.status, 0);
}

// Root lists any directory, so as root the unreadable OS directory is read
// by an unprivileged user instead.
TEST_F(List, UnreadableOSDirectoryFails) {
  addJdkAndVim();
  const std::string osDir = root / "ubuntu-22.04";
  // The root stays traversable, so only the OS directory itself refuses access.
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(osDir.c_str(), 0), 0);
  const std::vector<std::string> args = {"list", "-p", root.path(), "--os", "ubuntu-22.04"};
  TempDir scratch;
  // As root, permissions would not stop the read, so the unprivileged run is used. It yields
  // nothing when that user cannot reach the scratch directory.
  std::optional<RunOutput> r = geteuid() == 0 ? tolvikAsNobody(scratch, args) : tolvik(args);
  // Permissions are restored before any skip or check, so the temporary tree can still be removed.
  chmod(osDir.c_str(), 0755);
  if (!r) GTEST_SKIP() << "user 65534 cannot reach " << scratch.path() << "; set TMPDIR to a directory it can enter";
  const std::string message =
      "加载软件包注册表失败: 读取目录 " + osDir + " 失败: open " + osDir + ": Permission denied";
  EXPECT_EQ(r->err, errorReport(message));
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(r->status, 1);
}

// Without --os (or with an empty one) the running system is detected and its
// identifier chooses the directory.
TEST_F(List, WithoutOSUsesDetectedSystem) {
  RunOutput detect = tolvik({"detect"});
  ASSERT_EQ(detect.status, 0) << detect.err;
  const std::string label = "  OS标识符:   ";
  const std::size_t at = detect.out.find(label);
  ASSERT_NE(at, std::string::npos) << detect.out;
  const std::size_t start = at + label.size();
  // The identifier runs from just after the label to the end of that line.
  const std::string id = detect.out.substr(start, detect.out.find('\n', start) - start);
  ASSERT_FALSE(id.empty());
  // An empty manifest is enough to make one package.
  writeFile(root / (id + "/tool/package.yaml"), "");

  // Both the absent --os and the empty one must fall back to the detected identifier.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "-p", root.path()},
                                               std::vector<std::string>{"list", "-p", root.path(), "--os", ""}}) {
    RunOutput r = tolvik(args);
    EXPECT_TRUE(r.out.starts_with("\n📦 可用软件包 [" + id + "]\n")) << r.out;
    EXPECT_NE(r.out.find("  共 1 个软件包\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace tolvik::test
