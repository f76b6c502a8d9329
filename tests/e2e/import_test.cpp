// `tolvik import` end to end with real .deb and .rpm files built here: what
// it prints and writes, that `tolvik check` passes on the result, that the
// written scripts install into throw-away dpkg and rpm roots and skip what
// is installed, re-import, and the errors that leave nothing half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "support/package_files.h"
#include "support/texts.h"

namespace tolvik::test {
namespace {

// Returns no names when the directory cannot be read. The order is whatever base::readDir yields,
// and the comparisons below expect names sorted.
std::vector<std::string> readDirNames(const std::string& dir) {
  std::vector<std::string> names;
  if (auto entries = base::readDir(dir))
    for (const base::DirEntry& entry : *entries) names.push_back(entry.name);
  return names;
}

// Each test gets its own work directory holding the built .deb files ("debs") and the packages
// root that import writes to.
class Import : public testing::Test {
 protected:
  void SetUp() override {
    // The .deb files are built with dpkg-deb, so every test in this fixture and its subclasses is
    // skipped without it.
    if (!onPath("dpkg-deb")) GTEST_SKIP() << "needs dpkg-deb";
    makeDirs(debs());
  }

  std::string debs() const { return work / "debs"; }
  std::string root() const { return work / "packages"; }
  std::string folder(const std::string& name) const { return root() + "/debian-12/" + name; }

  // Every import goes to the debian-12 directory of the work root; the extra arguments, such as
  // flags and the source directory, follow.
  RunOutput import(std::vector<std::string> extra, const RunOptions& options = {}) const {
    std::vector<std::string> args{"import", "-p", root(), "--os", "debian-12"};
    args.insert(args.end(), extra.begin(), extra.end());
    return tolvik(args, options);
  }

  // A set with a cycle (a, b, c), an alternative, a virtual name met
  // through Provides, a dependency outside the set and a file for an
  // architecture tolvik does not run on.
  void buildMixedSet() {
    // libc6 is not in the set, so import reports it under the dependencies it assumes the target
    // system already has.
    buildDeb(debs(), {.name = "a", .version = "1.0", .arch = "amd64", .depends = "b (>= 1.0), libc6 (>= 2.34)"});
    // Of the alternatives "c | d", only c is in the set, so b's dependency resolves to c.
    buildDeb(debs(), {.name = "b", .version = "1.1", .depends = "c | d"});
    // The pre-dependency on a closes the cycle a→b→c→a that import merges, as checked by the "一并安装
    // 3" line. The version also carries an epoch.
    buildDeb(debs(), {.name = "c", .version = "2:1.0-1", .arch = "amd64", .preDepends = "a"});
    // Neither vim-tiny nor a package named editor exists, but nano provides editor, so vim's
    // manifest ends up depending on nano.
    buildDeb(debs(), {.name = "vim", .version = "9.0", .arch = "amd64", .depends = "vim-tiny | editor"});
    buildDeb(debs(), {.name = "nano", .version = "7.2", .arch = "amd64", .provides = "editor"});
    // i386 is neither amd64 nor arm64, so this file ends up under "未导入".
    buildDeb(debs(), {.name = "old", .version = "1", .arch = "i386"});
  }

  std::string rootLabel() const { return root() + "/debian-12"; }

  // A changed inode shows that a file or folder was replaced rather than left in place, which is
  // how the re-import test tells written from unchanged.
  ino_t inode(const std::string& path) const {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
  }

  TempDir work;
};

TEST_F(Import, WritesOneFolderPerPackageAndMergesTheCycle) {
  buildMixedSet();
  const RunOutput r = import({debs()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Six files go in. Five folders are written, the cycle is reported under its first member a,
  // libc6 is listed as assumed, and the i386 file is refused, giving the counts 5/0/1.
  EXPECT_EQ(r.out, "\n📦 导入 6 个安装包文件到 " + rootLabel() +
                       "\n"
                       "已写入的软件包文件夹:\n"
                       "  a\n  b\n  c\n  nano\n  vim\n"
                       "🔁 a 一并安装 3 个软件包: a, b, c\n"
                       "假定目标系统已有的依赖:\n"
                       "  libc6 (>= 2.34)\n"
                       "⚠️  未导入:\n"
                       "  old 1 (old_1_i386.deb): 架构 i386 既不是 amd64 也不是 arm64\n"
                       "\n"
                       "导入完成: 写入 5 个，未变 0 个，未导入 1 个\n");
  // Compares the manifest from its name field to the end; whatever comes before "\nname" is not
  // checked. The checksum line is the SHA-256 of the copied .deb followed by two spaces and its
  // file name.
  EXPECT_EQ(readFile(folder("vim") + "/package.yaml").substr(readFile(folder("vim") + "/package.yaml").find("\nname")),
            "\nname: \"vim\"\nversion: \"9.0\"\ndescription: \"test package\"\ndependencies:\n  - \"nano\"\n"
            "checksum: \"" +
                run("/bin/sh", {"-c", "sha256sum < " + debs() + "/vim_9.0_amd64.deb | cut -c1-64"}).out.substr(0, 64) +
                "  vim_9.0_amd64.deb\"\n");
  // a's manifest describes the merged cycle and lists all its members.
  EXPECT_NE(readFile(folder("a") + "/package.yaml").find("description: \"互相依赖的 3 个软件包，一并安装: a, b, c\""),
            std::string::npos);
  // c keeps its pre-dependency on a as an ordinary dependency in its own manifest.
  EXPECT_NE(readFile(folder("c") + "/package.yaml").find("dependencies:\n  - \"a\"\n"), std::string::npos);
}

TEST_F(Import, CheckPassesOnWhatItWrote) {
  buildMixedSet();
  ASSERT_EQ(import({debs()}).status, 0);
  // With --strict, the written root must pass check with neither ERROR nor WARNING lines.
  const RunOutput r = tolvik({"check", "--strict", "-p", root()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  const RunOutput list = tolvik({"list", "-p", root(), "--os", "debian-12"});
  for (const char* name : {"a", "b", "c", "nano", "vim"}) EXPECT_NE(list.out.find(name), std::string::npos);
}

// One table row: the title names the test case, debs lists the files to build, and message is the
// expected error inside errorReport's frame.
struct Refusal {
  std::string title;
  std::vector<DebFields> debs;
  std::string message;
};

// Lets gtest print a row by its title instead of dumping its fields.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.title; }

class ImportFailure : public Import, public testing::WithParamInterface<Refusal> {};

TEST_P(ImportFailure, NamesBothPackagesAndWritesNothing) {
  for (const DebFields& fields : GetParam().debs) buildDeb(debs(), fields);
  const RunOutput r = import({debs()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, errorReport(GetParam().message));
  EXPECT_EQ(r.status, 1);
  // The root directory must not even be created when import refuses.
  EXPECT_FALSE(access(root().c_str(), F_OK) == 0) << "nothing may be written";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ImportFailure, testing::Values(
    Refusal{"version conflict",
            {{.name = "app", .version = "1", .depends = "lib (>= 2)"}, {.name = "lib", .version = "1.5"}},
            "导入失败: 版本约束无法满足: app 1 需要 lib (>= 2)，而导入的 lib 是 1.5"},
    Refusal{"exact version conflict",
            {{.name = "app", .version = "1", .depends = "lib (= 1.0-1)"}, {.name = "lib", .version = "1.0-2"}},
            "导入失败: 版本约束无法满足: app 1 需要 lib (= 1.0-1)，而导入的 lib 是 1.0-2"}),
    titleName<Refusal>);
// clang-format on

TEST_F(Import, ATruncatedFileFailsBeforeAnythingIsWritten) {
  buildDeb(debs(), {.name = "good", .version = "1"});
  // The whole file is built in a separate "spare" directory, so the debs directory gets only the
  // truncated copy and no intact one.
  const std::string whole = readFile(buildDeb(work / "spare", {.name = "cut", .version = "1"}));
  // Cutting the last 40 bytes makes the ar archive unreadable. The intact "good" file next to it
  // shows that one bad file stops the whole import.
  writeFile(debs() + "/cut_1_all.deb", whole.substr(0, whole.size() - 40));
  const RunOutput r = import({debs()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, errorReport("导入失败: 读取 " + debs() + "/cut_1_all.deb 失败: Truncated ar archive"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(access(root().c_str(), F_OK), 0);
}

TEST_F(Import, BaselineChecksWhatTheSetLacks) {
  buildDeb(debs(), {.name = "app", .version = "1", .depends = "libc6 (>= 2.34), zlib1g"});
  // Baseline lines are "name:arch<TAB>version". Here libc6 2.31-13 is below the required 2.34, so
  // the set lacks libc6 (>= 2.34); in new.txt, 2.36-9 meets it.
  writeFile(work / "old.txt", "libc6:amd64\t2.31-13\nzlib1g:amd64\t1:1.2.13\n");
  writeFile(work / "new.txt", "libc6:amd64\t2.36-9\nzlib1g:amd64\t1:1.2.13\n");
  const RunOutput old = import({"--baseline", work / "old.txt", debs()});
  EXPECT_EQ(old.err,
            errorReport("导入失败: 依赖缺失: app 1 需要 libc6 (>= 2.34)，导入的软件包和目标系统的基线中都没有"));
  EXPECT_EQ(old.status, 1);
  const RunOutput met = import({"--baseline", work / "new.txt", debs()});
  EXPECT_EQ(met.status, 0) << met.err;
  // With every outside dependency covered by the baseline, no "假定" (assumed) section is printed.
  EXPECT_EQ(met.out.find("假定"), std::string::npos) << met.out;
}

TEST_F(Import, ReimportRewritesOnlyWhatChangedAndNeverAFolderItDidNotMake) {
  buildDeb(debs(), {.name = "app", .version = "1", .depends = "lib"});
  buildDeb(debs(), {.name = "lib", .version = "1"});
  buildDeb(debs(), {.name = "mine", .version = "1"});
  // A hand-written folder with the same name as an imported package must be left untouched and
  // reported as not imported.
  writePackage(folder("mine"), "name: mine\n", "#!/bin/bash\necho mine\n");
  ASSERT_EQ(import({debs()}).status, 0);
  // Inodes from the first import, compared after the second to tell which items were replaced.
  const ino_t app = inode(folder("app") + "/package.yaml"), lib = inode(folder("lib"));

  // Swaps lib 1 for lib 2 in the source set; app and its dependency stay the same, so only lib
  // should change.
  unlink((debs() + "/lib_1_all.deb").c_str());
  buildDeb(debs(), {.name = "lib", .version = "2"});
  const RunOutput r = import({debs()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n📦 导入 3 个安装包文件到 " + rootLabel() +
                       "\n"
                       "已写入的软件包文件夹:\n  lib\n"
                       "未变的软件包文件夹:\n  app\n"
                       "⚠️  未导入:\n"
                       "  mine: 同名文件夹不是 tolvik import 生成的，未改动\n"
                       "\n"
                       "导入完成: 写入 1 个，未变 1 个，未导入 1 个\n");
  // app's manifest keeps its inode, so it was not rewritten; lib's folder has a new inode, so the
  // folder was replaced as a whole.
  EXPECT_EQ(inode(folder("app") + "/package.yaml"), app);
  EXPECT_NE(inode(folder("lib")), lib);
  EXPECT_TRUE(access((folder("lib") + "/lib_2_all.deb").c_str(), F_OK) == 0);
  // Only the current version's .deb remains in the rewritten folder.
  EXPECT_FALSE(access((folder("lib") + "/lib_1_all.deb").c_str(), F_OK) == 0);
  EXPECT_EQ(readFile(folder("mine") + "/install.sh"), "#!/bin/bash\necho mine\n");
  // The replaced lib folder leaves no leftover sibling beside it.
  EXPECT_EQ(readDirNames(root() + "/debian-12"), (std::vector<std::string>{"app", "lib", "mine"}));
}

TEST_F(Import, BundlePutsTheWholeSetInOneFolder) {
  buildDeb(debs(), {.name = "app", .version = "1", .depends = "lib"});
  buildDeb(debs(), {.name = "lib", .version = "1"});
  // The bundle name "Tools" becomes the folder "tools", and the output reports it as one unit of
  // two packages.
  const RunOutput r = import({"--bundle", "Tools", debs()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("🔁 tools 一并安装 2 个软件包: app, lib\n"), std::string::npos) << r.out;
  EXPECT_EQ(readDirNames(root() + "/debian-12"), std::vector<std::string>{"tools"});
  EXPECT_EQ(readDirNames(folder("tools")),
            (std::vector<std::string>{"app_1_all.deb", "install.sh", "lib_1_all.deb", "package.yaml"}));
}

// tool exists for both architectures, fast only for amd64, and data has no architecture. So data
// goes into both per-architecture directories, and fast only into the amd64 one.
TEST_F(Import, ArchDirsSplitTheSetByArchitecture) {
  buildDeb(debs(), {.name = "tool", .version = "1", .arch = "amd64", .depends = "data"});
  buildDeb(debs(), {.name = "tool", .version = "1", .arch = "arm64", .depends = "data"});
  buildDeb(debs(), {.name = "fast", .version = "1", .arch = "amd64"});
  buildDeb(debs(), {.name = "data", .version = "1"});
  const RunOutput r = import({"--arch-dirs", debs()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readDirNames(root()), (std::vector<std::string>{"debian-12-amd64", "debian-12-arm64"}));
  EXPECT_EQ(readDirNames(root() + "/debian-12-amd64"), (std::vector<std::string>{"data", "fast", "tool"}));
  EXPECT_EQ(readDirNames(root() + "/debian-12-arm64"), (std::vector<std::string>{"data", "tool"}));
  EXPECT_EQ(readDirNames(root() + "/debian-12-arm64/tool"),
            (std::vector<std::string>{"install.sh", "package.yaml", "tool_1_arm64.deb"}));
  // check accepts the per-architecture directory layout.
  EXPECT_EQ(tolvik({"check", "-p", root()}).status, 0);
}

TEST_F(Import, DryRunWritesNothing) {
  buildDeb(debs(), {.name = "app", .version = "1"});
  const RunOutput r = import({"--dry-run", debs()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n📦 [演练] 导入 1 个安装包文件到 " + rootLabel() +
                       "\n将写入的软件包文件夹:\n  app\n\n演练完成: 将写入 1 个，未变 0 个，未导入 0 个\n");
  // A dry run prints what it would write but does not even create the root.
  EXPECT_NE(access(root().c_str(), F_OK), 0);
}

// The scripts install with the real dpkg into a throw-away root, both
// architectures sit in one folder, and a second run skips what is there.
class ImportInstall : public Import {
 protected:
  void SetUp() override {
    Import::SetUp();
    // hostBuildArch is empty when the machine is neither amd64 nor arm64, and these tests then
    // skip.
    if (!onPath("dpkg") || hostBuildArch().empty()) GTEST_SKIP() << "needs dpkg on amd64 or arm64";
    // An empty dpkg database inside the throw-away root, so installs never touch the machine's
    // own.
    makeDirs(dpkgRoot() + "/var/lib/dpkg/info");
    makeDirs(dpkgRoot() + "/var/lib/dpkg/updates");
    writeFile(dpkgRoot() + "/var/lib/dpkg/status", "");
  }
  std::string dpkgRoot() const { return work / "dpkg-root"; }

  RunOutput install(const std::vector<std::string>& extra) const {
    RunOptions options;
    options.env.push_back("DPKG_ROOT=" + dpkgRoot());
    // Lets dpkg work on the throw-away root when the tests run without root.
    if (geteuid() != 0) options.env.push_back("DPKG_FORCE=not-root");
    std::vector<std::string> args{"install", "-p", root(), "--os", "debian-12"};
    args.insert(args.end(), extra.begin(), extra.end());
    return tolvik(args, options);
  }
  std::string installed() const {
    // Lists every package in the throw-away root as "name version arch", one per line.
    return run("/usr/bin/dpkg-query", {"--root=" + dpkgRoot(), "-W", "-f=${Package} ${Version} ${Architecture}\n"}).out;
  }
};

TEST_F(ImportInstall, InstallsTheMachinesArchitectureAndSkipsItTheSecondTime) {
  const std::string other = hostBuildArch() == "amd64" ? "arm64" : "amd64";
  // tool and data depend on each other, so import merges them into one folder; that is why both
  // tool files sit in data's folder.
  buildDeb(debs(), {.name = "tool", .version = "1.0-1", .arch = hostBuildArch(), .depends = "data"});
  buildDeb(debs(), {.name = "tool", .version = "1.0-1", .arch = other, .depends = "data"});
  buildDeb(debs(), {.name = "data", .version = "3", .depends = "tool"});
  ASSERT_EQ(import({debs()}).status, 0);
  EXPECT_EQ(readDirNames(folder("data")).size(), 5u);  // both tool files, data's, the manifest and the script

  const RunOutput first = install({"--all"});
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  // Only the tool built for this machine's architecture is installed; the other architecture's
  // file is ignored.
  EXPECT_EQ(installed(), "data 3 all\ntool 1.0-1 " + hostBuildArch() + "\n");

  const RunOutput again = install({"-v", "tool"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  // The second run finds both packages already at these versions and skips them instead of
  // reinstalling.
  EXPECT_NE(again.out.find("data 3 已安装，跳过\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("tool 1.0-1 已安装，跳过\n"), std::string::npos) << again.out;
}

TEST_F(ImportInstall, AFailedInstallShowsDpkgsOwnWords) {
  buildDeb(debs(), {.name = "app", .version = "1", .depends = "missing-lib"});
  ASSERT_EQ(import({debs()}).status, 0);
  const RunOutput r = install({"app"});
  EXPECT_EQ(r.status, 1);
  // dpkg's own dependency error appears in tolvik's stdout.
  EXPECT_NE(r.out.find("app depends on missing-lib; however:"), std::string::npos) << r.out;
}

// RPM files: read without rpm, installed with the real rpm into a scratch root.
TEST_F(Import, RpmsInstallIntoAScratchRoot) {
  if (!onPath("rpmbuild") || !onPath("rpm") || hostBuildArch().empty()) GTEST_SKIP() << "needs rpmbuild and rpm";
  const std::string rpms = work / "rpms";
  makeDirs(rpms);
  // Hello requires greeting >= 2, which words meets by providing greeting = 3, so hello's manifest
  // depends on words. The folder name is the lowercased package name.
  buildRpm(rpms, {.name = "Hello", .version = "1.2", .requires_ = {"greeting >= 2"}});
  buildRpm(rpms, {.name = "words", .version = "3", .provides = {"greeting = 3"}});
  const RunOutput r = tolvik({"import", "-p", root(), "--os", "kylin-v10", rpms});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(root() + "/kylin-v10/hello/package.yaml").find("dependencies:\n  - \"words\"\n"),
            std::string::npos);
  const std::string rpmRoot = work / "rpm-root";
  makeDirs(rpmRoot);
  ASSERT_EQ(run("/usr/bin/rpm", {"--root", rpmRoot, "--initdb"}).status, 0);
  RunOptions options;
  // Gives the install run the scratch rpm root through the environment, so the real rpm database
  // of the machine stays out of it.
  options.env.push_back("TOLVIK_IMPORT_ROOT=" + rpmRoot);
  const RunOutput installed = tolvik({"install", "hello", "-p", root(), "--os", "kylin-v10"}, options);
  EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
  // rpm -q exits 0 only when every package named is installed in that root, so both Hello and its
  // dependency words must be there.
  EXPECT_EQ(run("/usr/bin/rpm", {"--root", rpmRoot, "-q", "Hello", "words"}).status, 0);
}

}  // namespace
}  // namespace tolvik::test
