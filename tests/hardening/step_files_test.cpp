// What a package's files are when its steps are about to run: a script that
// is not a regular file fails its package at once instead of leaving bash
// waiting on it, and a medium gone mid-run is named as such.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

enum class Kind { Fifo, Device, Directory };

struct ScriptKind {
  const char* label;
  Kind kind;
  std::string named;  // as the failure names it
  bool dryRun = false;
};

void PrintTo(const ScriptKind& c, std::ostream* os) { *os << c.label; }

// Makes `path` an entry of `kind`; returns an empty text or why it could not.
std::string makeScript(const std::string& path, Kind kind) {
  int rc = 0;
  switch (kind) {
    case Kind::Fifo: rc = mkfifo(path.c_str(), 0644); break;
    case Kind::Device: rc = symlink("/dev/null", path.c_str()); break;
    case Kind::Directory: rc = mkdir(path.c_str(), 0755); break;
  }
  return rc == 0 ? std::string() : std::string(std::strerror(errno));
}

class OddScript : public testing::TestWithParam<ScriptKind> {};

TEST_P(OddScript, FailsItsPackageAtOnceAndTheBatchGoesOn) {
  const ScriptKind& odd = GetParam();
  PackagesRoot root;
  writePackage(root.folder("a-odd"), "", nullptr);
  const std::string script = root.folder("a-odd") + "/install.sh";
  ASSERT_EQ(makeScript(script, odd.kind), "");
  root.addPackage("b-later", "", "exit 0\n");
  std::vector<std::string> args = {"install", "a-odd", "b-later"};
  if (odd.dryRun) args.push_back("--dry-run");

  const RunOutput result = tolvikOn(root, args);

  const std::string reason = "安装脚本不是普通文件 (" + odd.named + "): " + script;
  const std::string later = odd.dryRun ? "    [dry-run] 将执行: bash " + root.folder("b-later") + "/install.sh\n" : "";
  std::string second = installSuccess(2, 2, "b-later");
  second.insert(second.find("         ✓"), later);
  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + (odd.dryRun ? "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n" : "") +
                installHeader({"a-odd", "b-later"}) + installFailure(1, 2, "a-odd", reason) + second +
                summary(1, {"a-odd: " + reason}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, OddScript, testing::Values(
    ScriptKind{"fifo", Kind::Fifo, "命名管道"},
    ScriptKind{"fifo_dry_run", Kind::Fifo, "命名管道", true},
    ScriptKind{"device", Kind::Device, "设备文件"},
    ScriptKind{"directory", Kind::Directory, "目录"},
    ScriptKind{"directory_dry_run", Kind::Directory, "目录", true}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// The packages root on a medium that goes away while the batch runs: a bind
// mount that the first script takes away.
TEST(GoneMedium, LaterPackagesSayTheirFolderIsNoLongerThere) {
  PackagesRoot medium;
  TempDir mountPoint;
  if (geteuid() != 0 || mount(medium.path().c_str(), mountPoint.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "needs root and bind mounts";
  }
  medium.addPackage("a-ejects", "", "umount -l '" + mountPoint.path() + "'\n");
  medium.addPackage("b-later", "", "exit 0\n");

  const RunOutput result = run("/usr/bin/timeout", {"-s", "KILL", "60", tolvikBinary(), "install", "a-ejects",
                                                    "b-later", "-p", mountPoint.path(), "--os", osID});
  umount2(mountPoint.path().c_str(), MNT_DETACH);  // in case the script did not

  const std::string reason = "软件包文件夹已不存在，介质可能已被移除: " + mountPoint.path() + "/" + osID + "/b-later";
  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + installHeader({"a-ejects", "b-later"}) + installSuccess(1, 2, "a-ejects") +
                installFailure(2, 2, "b-later", reason) + summary(1, {"b-later: " + reason}));
  EXPECT_EQ(result.status, 1);
}

// A helper folder of shared scripts holds no manifest: it is not counted
// among the folders whose manifest cannot be used.
TEST(HelperFolder, IsNotCountedAsSkipped) {
  PackagesRoot root;
  writeFile(root.folder("common") + "/install.sh", "exit 0\n");
  root.addPackage("app", "script_path: ../common/install.sh\n");
  writeFile(root.folder("broken") + "/package.yaml", "name: [\n");

  for (const auto& args : std::vector<std::vector<std::string>>{{"list"}, {"info", "app"}, {"install", "app"}}) {
    const RunOutput result = tolvikOn(root, args);
    EXPECT_EQ(result.err, skippedNotice(1)) << args[0];
    EXPECT_EQ(result.status, 0) << args[0];
  }
}

// `info NAME` where NAME's own folder has a broken manifest says so, as
// `install NAME` does, rather than show a package whose name contains NAME.
TEST(BrokenManifest, InfoReportsItLikeInstall) {
  PackagesRoot root;
  writeFile(root.folder("vim") + "/package.yaml", "name: [\n");
  root.addPackage("vim-tiny", "");

  const RunOutput info = tolvikOn(root, {"info", "vim"});
  const RunOutput install = tolvikOn(root, {"install", "vim"});

  const std::string broken = "软件包 [vim] 的清单无法使用 (" + root.folder("vim") + "): ";
  ASSERT_EQ(install.err.find(skippedNotice(1) + "Error: " + broken), 0U);
  const std::string reason = install.err.substr(install.err.find(": YAML") + 2);
  EXPECT_EQ(install.err, skippedNotice(1) + errorReport(broken + reason.substr(0, reason.find('\n'))));
  EXPECT_EQ(info.out, "");
  EXPECT_EQ(info.err,
            skippedNotice(1) + errorReport("未找到软件包 [vim]: " + broken + reason.substr(0, reason.find('\n'))));
  EXPECT_EQ(info.status, 1);
}

}  // namespace
}  // namespace tolvik::test
