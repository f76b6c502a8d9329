// `tolvik install` end to end: how the install script's mode is made 0755
// before it runs, and when it is left alone. A dry run predicts the outcome.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install_fixture.h"

namespace tolvik::test {
namespace {

struct stat statusOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}


const std::string dryRunBanner = "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n";

// The whole output of a one-package run that succeeds, dry or real.
std::string successOutput(const std::string& name, const std::string& steps, bool dry = false) {
  return systemLine + (dry ? dryRunBanner : "") + "📦 准备安装 1 个软件包: " + name + "\n\n  [1/1] 正在安装 " + name +
         " ...\n" + steps + "         ✓ " + name + " 安装成功 (Ns)\n\n" + rule(45) +
         "📊 安装汇总\n  成功: 1  失败: 0  共: 1\n\n  ✓ 全部安装完成！\n";
}

class ScriptMode : public InstallFixture {
 protected:
  // Installs `name` for real and in a dry run; both must succeed with the
  // script's mode as it was.
  void expectRunsWithModeKept(const std::string& name, const std::string& scriptPath, unsigned mode) {
    RunOutput dry = install({name, "--dry-run"}, logged());
    EXPECT_EQ(withoutDurations(dry.out), successOutput(name, "    [dry-run] 将执行: bash " + scriptPath + "\n", true));
    EXPECT_EQ(dry.status, 0) << dry.err;
    RunOutput real = install({name}, logged());
    EXPECT_EQ(withoutDurations(real.out), successOutput(name, ""));
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(steps(), "script\n");
    EXPECT_EQ(modeOf(scriptPath), mode);
  }
};

TEST_F(ScriptMode, ScriptRunsUnderBashAndIsMadeExecutable) {
  addPackage("p", "", "#!/bin/false\n[[ -n \"$BASH_VERSION\" ]] && echo bash >> \"$LOG\"\n");
  ASSERT_EQ(modeOf(script("p")), 0644u);
  RunOutput r = install({"p"}, logged());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(steps(), "bash\n");
  EXPECT_EQ(modeOf(script("p")), 0755u);
}

// chmod marks the file changed even when the mode stays; a script already
// at 0755 is not touched at all.
TEST_F(ScriptMode, ScriptAt0755IsNotTouched) {
  addPackage("p", "", "echo script >> \"$LOG\"\n");
  ASSERT_EQ(chmod(script("p").c_str(), 0755), 0);
  const struct stat before = statusOf(script("p"));
  usleep(20000);
  RunOutput r = install({"p"}, logged());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(steps(), "script\n");
  const struct stat after = statusOf(script("p"));
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// A script_path that climbs out of the packages root names someone else's
// file: it runs, and its mode stays.
TEST_F(ScriptMode, ScriptOutsideTheRootKeepsItsMode) {
  writeFile(scratch / "outside.sh", "echo script >> \"$LOG\"\n", 0640);
  const std::string climb = "../../../" + scratch.path().substr(scratch.path().rfind('/') + 1) + "/outside.sh";
  addPackage("p", "script_path: " + climb + "\n", nullptr);
  ASSERT_EQ(root.path().substr(0, root.path().rfind('/')), scratch.path().substr(0, scratch.path().rfind('/')));
  expectRunsWithModeKept("p", scratch / "outside.sh", 0640);
}

TEST_F(ScriptMode, LinkLeadingOutsideTheRootKeepsTheTargetsMode) {
  writeFile(scratch / "outside.sh", "echo script >> \"$LOG\"\n", 0600);
  addPackage("p", "", nullptr);
  ASSERT_EQ(symlink((scratch / "outside.sh").c_str(), script("p").c_str()), 0);
  expectRunsWithModeKept("p", script("p"), 0600);
}

TEST_F(ScriptMode, LinkInsideTheRootSetsTheTargetsMode) {
  addPackage("p", "", nullptr);
  writeFile(packageDir("p") + "/real.sh", "echo script >> \"$LOG\"\n", 0644);
  ASSERT_EQ(symlink("real.sh", script("p").c_str()), 0);
  RunOutput r = install({"p"}, logged());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(modeOf(packageDir("p") + "/real.sh"), 0755u);
}

// A read-only bind mount of the packages root, as an ISO image or a
// write-protected stick gives; inactive where mounting is not allowed.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::string& dir) : dir_(dir) {
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    active_ = mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!active_) umount(dir.c_str());
  }
  ~ReadOnlyMount() {
    if (active_) umount(dir_.c_str());
  }
  bool active() const { return active_; }

 private:
  std::string dir_;
  bool active_ = false;
};

TEST_F(ScriptMode, ReadOnlyMediaRunsTheScript) {
  addPackage("ro", "", "echo script >> \"$LOG\"\n");
  ReadOnlyMount readOnly(root.path());
  if (!readOnly.active()) GTEST_SKIP() << "needs root: a read-only bind mount did not work here";
  expectRunsWithModeKept("ro", script("ro"), 0644);
}

// Makes one file immutable for the life of the object: even root cannot change its mode.
class Immutable {
 public:
  explicit Immutable(const std::string& file) : file_(file) {
    active_ = run("/usr/bin/chattr", {"+i", file}).status == 0;
  }
  ~Immutable() {
    if (active_) run("/usr/bin/chattr", {"-i", file_});
  }
  bool active() const { return active_; }

 private:
  std::string file_;
  bool active_ = false;
};

// Any other refusal fails the package after its pre-install commands, with
// the system's reason; the dry run foresees the same failure.
TEST_F(ScriptMode, RefusedModeFailsAndDryRunForeseesIt) {
  addPackage("lock", "pre_install: ['echo pre >> \"$LOG\"']\n", "echo script >> \"$LOG\"\n");
  Immutable locked(script("lock"));
  if (!locked.active()) GTEST_SKIP() << "needs root and a file system with chattr +i";
  const std::string reason = "无法设置脚本执行权限: chmod " + script("lock") + ": Operation not permitted";
  const std::string failure = "  [1/1] 正在安装 lock ...\n" + std::string("%s") +
                              "         ✗ lock 安装失败: " + reason + "\n\n" + rule(45) +
                              "📊 安装汇总\n  成功: 0  失败: 1  共: 1\n\n  失败列表:\n    - lock: " + reason + "\n";
  auto expected = [&](const std::string& steps) {
    std::string text = failure;
    return text.replace(text.find("%s"), 2, steps);
  };
  RunOutput dry = install({"lock", "--dry-run"}, logged());
  EXPECT_EQ(dry.out, systemLine + dryRunBanner + "📦 准备安装 1 个软件包: lock\n\n" +
                         expected("    [dry-run] pre_install: echo pre >> \"$LOG\"\n"));
  EXPECT_EQ(dry.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(dry.status, 1);
  RunOutput real = install({"lock"}, logged());
  EXPECT_EQ(real.out, systemLine + "📦 准备安装 1 个软件包: lock\n\n" + expected(""));
  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(steps(), "pre\n");
  EXPECT_EQ(modeOf(script("lock")), 0644u);
}

// Only the owner may change a file's mode: run by another user, the package
// fails, and the dry run says so in advance.
TEST_F(ScriptMode, ScriptOfAnotherOwnerFailsAndDryRunForeseesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run tolvik as another user";
  addPackage("p", "", "echo script\n");
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  const std::string failure =
      "         ✗ p 安装失败: 无法设置脚本执行权限: chmod " + script("p") + ": Operation not permitted\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", "p", "--dry-run"}, std::vector<std::string>{"install", "p"}}) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-p", root.path(), "--os", fixtureOS});
    TempDir copyDir;
    std::optional<RunOutput> r = tolvikAsNobody(copyDir, full);
    if (!r) GTEST_SKIP() << "user 65534 cannot reach " << copyDir.path() << "; set TMPDIR to a directory it can enter";
    EXPECT_NE(r->out.find(failure), std::string::npos) << r->out;
    EXPECT_EQ(r->status, 1);
  }
  EXPECT_EQ(modeOf(script("p")), 0644u);
}

}  // namespace
}  // namespace tolvik::test
