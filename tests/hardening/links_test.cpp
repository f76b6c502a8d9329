// Symbolic links that loop or lead nowhere, in the packages root, in an OS
// directory and as a package's script: never followed into a hang, and a
// package whose script cannot be reached is unavailable.
#include <gtest/gtest.h>
#include <unistd.h>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

void link(const std::string& target, const std::string& path) { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }

// A root whose every level holds looping and dangling links, beside one good
// package, one whose script is a looping link and one whose script dangles.
class LinkedRoot : public testing::Test {
 protected:
  void SetUp() override {
    root.addPackage("good", "version: \"1\"\n");
    root.addPackage("loop", "script_path: self.sh\n");
    root.addPackage("dangling", "script_path: gone/install.sh\n");
    link("self.sh", root.folder("loop") + "/self.sh");
    link("/nonexistent/dir", root.folder("dangling") + "/gone");
    // Level 1 and level 2 links, and a manifest link that loops (the folder
    // then falls back to package.yml).
    link("loop1", root.path() + "/loop1");
    link("/nonexistent", root.path() + "/dangling-os");
    link(".", root.osDir() + "/dot-link");
    link("pkg-loop", root.osDir() + "/pkg-loop");
    root.addPackage("manifest-loop", "");
    ::unlink((root.folder("manifest-loop") + "/package.yaml").c_str());
    link("package.yaml", root.folder("manifest-loop") + "/package.yaml");
    writeFile(root.folder("manifest-loop") + "/package.yml", "description: from yml\n");
  }

  PackagesRoot root;
};

TEST_F(LinkedRoot, ListShowsUnreachableScriptsAsMissing) {
  const RunOutput result = tolvikOn(root, {"list"}, 20);

  EXPECT_EQ(result.out, listTable({
                            listRow({"dangling", 12}, {"", 12}, false, ""),
                            listRow({"good", 16}, {"1", 11}, true, ""),
                            listRow({"loop", 16}, {"", 12}, false, ""),
                            listRow({"manifest-loop", 7}, {"", 12}, true, "from yml"),
                        }));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(LinkedRoot, InstallFailsUnreachableScriptsAndGoesOn) {
  const RunOutput result = tolvikOn(root, {"install", "loop", "dangling", "good"}, 20);

  const std::string loopError = "安装包目录或脚本不存在: " + root.folder("loop");
  const std::string danglingError = "安装包目录或脚本不存在: " + root.folder("dangling");
  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + installHeader({"loop", "dangling", "good"}) + installFailure(1, 3, "loop", loopError) +
                installFailure(2, 3, "dangling", danglingError) + installSuccess(3, 3, "good") +
                summary(1, {"loop: " + loopError, "dangling: " + danglingError}));
  EXPECT_EQ(result.err, errorReport("2 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

TEST(Links, PackagesRootThatLoopsCannotBeRead) {
  TempDir dir;
  link("root", dir / "root");

  const RunOutput result =
      run("/usr/bin/timeout", {"-s", "KILL", "20", tolvikBinary(), "list", "-p", dir / "root", "--os", osID});

  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, errorReport("加载软件包注册表失败: 无法读取软件包根目录: open " + (dir / "root") +
                                    ": Too many levels of symbolic links"));
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace tolvik::test
