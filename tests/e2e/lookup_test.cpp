// Exact names for install, broken manifests made visible, and the header of
// info when it shows a package under another name, end to end.
#include "install_fixture.h"
#include "list_fixture.h"

namespace tolvik::test {
namespace {

const std::string skippedLine = skippedNotice(1);

// jq's manifest is broken; libjq1 and libonig5, whose names are near, are fine.
class BrokenJq : public InstallFixture {
 protected:
  void SetUp() override {
    addPackage("jq", "name: jq\ndependencies: [libjq1\n", "echo jq >> \"$LOG\"\n");
    addPackage("libjq1", "dependencies: [libonig5]\n", "echo libjq1 >> \"$LOG\"\n");
    addPackage("libonig5", "", "echo libonig5 >> \"$LOG\"\n");
  }

  RunOutput withOS(std::vector<std::string> args) const {
    args.insert(args.end(), {"-p", root.path(), "--os", fixtureOS});
    return tolvik(args);
  }

  // "Error: MESSAGE\nMESSAGE\n" where MESSAGE says the manifest of `folder` is broken, with its reason.
  void expectBrokenReport(const std::string& err, const std::string& prefix, const std::string& folder) const {
    const std::string message = prefix + "软件包 [" + folder + "] 的清单无法使用 (" + packageDir(folder) + "): ";
    ASSERT_TRUE(err.starts_with("Error: " + message)) << err;
    const std::string reported = err.substr(7, err.find('\n') - 7);
    EXPECT_GT(reported.size(), message.size()) << "the decoder's reason is missing";
    EXPECT_EQ(err, errorReport(reported));
  }
};

TEST_F(BrokenJq, InstallOfTheBrokenNameFailsSayingSo) {
  RunOutput r = install({"jq"}, logged());
  EXPECT_EQ(r.out, systemLine);
  ASSERT_TRUE(r.err.starts_with(skippedLine)) << r.err;
  expectBrokenReport(r.err.substr(skippedLine.size()), "", "jq");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "");
}

TEST_F(BrokenJq, DependencyOnTheBrokenFolderFailsSayingSo) {
  addPackage("tool", "dependencies: [JQ]\n");
  RunOutput r = install({"tool"}, logged());
  EXPECT_EQ(r.out, systemLine);
  ASSERT_TRUE(r.err.starts_with(skippedLine)) << r.err;
  expectBrokenReport(r.err.substr(skippedLine.size()), "", "jq");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "");
}

TEST_F(BrokenJq, ListShowsTheSameTableAndOneLineOnStandardError) {
  RunOutput r = withOS({"list"});
  EXPECT_EQ(r.out, "\n📦 可用软件包 [ubuntu-22.04]\n" + rule(53) +
                       "  名称                   版本           状态         描述\n" + rule(53) +
                       "  libjq1                            ✓ 就绪             \n"
                       "  libonig5                          ✓ 就绪             \n" +
                       rule(53) + "  共 2 个软件包\n\n");
  EXPECT_EQ(r.err, skippedLine);
  EXPECT_EQ(r.status, 0);

  // install without names shows the list and says it once.
  RunOutput shown = install({});
  EXPECT_EQ(shown.out, systemLine + r.out);
  EXPECT_EQ(shown.err, skippedLine);
}

// The folder meant by the name comes before libjq1, which merely contains it.
TEST_F(BrokenJq, InfoOfTheBrokenNameFailsSayingSo) {
  RunOutput r = withOS({"info", "jq"});
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.err.starts_with(skippedLine)) << r.err;
  expectBrokenReport(r.err.substr(skippedLine.size()), "未找到软件包 [jq]: ", "jq");
  EXPECT_EQ(r.status, 1);
}

TEST_F(BrokenJq, InfoOfABrokenNameNothingContainsFailsSayingSo) {
  addPackage("Zlib", "version: [\n");
  RunOutput r = withOS({"info", "ZLIB"});
  EXPECT_EQ(r.out, "");
  const std::string two = skippedNotice(2);
  ASSERT_TRUE(r.err.starts_with(two)) << r.err;
  const std::string message = "未找到软件包 [ZLIB]: 软件包 [ZLIB] 的清单无法使用 (" + packageDir("Zlib") + "): ";
  EXPECT_TRUE(r.err.substr(two.size()).starts_with("Error: " + message)) << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(BrokenJq, InstallAllInstallsTheRestAndSaysWhatWasSkipped) {
  RunOutput r = install({"--all"}, logged());
  EXPECT_EQ(r.err, skippedLine);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(steps(), "libonig5\nlibjq1\n");
}

// Names are exact: a part of a name is not found, and the packages that
// contain it are named as a hint on a second line.
class ExactNames : public InstallFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"vim", "vim-plugins", "neovim"}) addPackage(name, "", "echo run >> \"$LOG\"\n");
  }
};

TEST_F(ExactNames, FragmentIsNotFoundAndHinted) {
  RunOutput r = install({"VI"}, logged());
  EXPECT_EQ(r.out, systemLine);
  EXPECT_EQ(r.err, errorReport("软件包 [vi] 不存在\n提示: 名称中含有 vi 的软件包: neovim, vim, vim-plugins"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "");
}

TEST_F(ExactNames, DependencyFragmentIsNotFoundEither) {
  addPackage("editor", "dependencies: [Plugins]\n");
  RunOutput r = install({"editor"}, logged());
  EXPECT_EQ(r.err, errorReport("软件包 [plugins] 不存在\n提示: 名称中含有 plugins 的软件包: vim-plugins"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "");
}

TEST_F(ExactNames, ExactNameIgnoringCaseInstalls) {
  RunOutput r = install({"VIM"}, logged());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(steps(), "run\n");
}

}  // namespace
}  // namespace tolvik::test
