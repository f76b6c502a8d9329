// Staging from a verified medium, with real files, links, FIFOs, bash and
// (as root) real bind mounts: what runs is only ever what the list holds.
#include "installer/staging.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "base/fs.h"
#include "base/sha256.h"
#include "base/style.h"
#include "installer/engine.h"
#include "installer/resolve.h"
#include "registry/registry.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::installer {
namespace {

using test::modeOf;

namespace fs = std::filesystem;
using trust::Listed;

const std::string osDir = "ubuntu-22.04";

// The list of every file and link under `root`, as a sealed root records it.
trust::SumList listOf(const std::string& root) {
  trust::SumList list;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      list.paths[rel] = {Listed::Kind::Link, "", 0, fs::read_symlink(entry.path()).string()};
    } else if (entry.is_regular_file()) {
      list.paths[rel] = {Listed::Kind::File, base::sha256Hex(test::readFile(entry.path())), modeOf(entry.path()), ""};
    }
  }
  return list;
}

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// A packages root with two packages: "app", whose script uses a file beside
// it and runs a program from its folder, and "tool", which depends on it and
// whose script_path leads to a shared folder, where it reads a file beside it.
class StagingTest : public testing::Test {
 protected:
  void SetUp() override {
    base::setStylesEnabled(false);
    writeRoot(root.path(), "verified");
  }

  static void writeRoot(const std::string& at, const std::string& word) {
    const std::string dir = at + "/" + osDir;
    test::writePackage(dir + "/app", "name: app\nversion: '1.0'\n",
                       "set -e\necho \"app $(cat data.txt) $(./bin/run) $PWD $TOLVIK_PKG_DIR\" >> \"$LOG\"\n", 0644);
    test::writeFile(dir + "/app/data.txt", word + "\n");
    test::writeFile(dir + "/app/bin/run", "#!/bin/bash\necho ran\n", 0755);
    test::writePackage(dir + "/tool", "name: tool\ndependencies: [app]\nscript_path: ../common/install.sh\n", nullptr);
    test::writeFile(dir + "/common/install.sh",
                    "source \"$(dirname \"$0\")/lib.sh\"\necho \"tool $WORD\" >> \"$LOG\"\n", 0644);
    test::writeFile(dir + "/common/lib.sh", "WORD=" + word + "\n");
  }

  registry::Registry load(const std::string& at) const {
    osdetect::OSInfo os;
    os.ID = osDir;
    auto loaded = registry::Load(at, os);
    EXPECT_TRUE(loaded) << loaded.error().message();
    return loaded ? std::move(*loaded) : registry::Registry();
  }

  // Stages both packages of the root at `at` against `list`.
  base::Expected<Staging> stage(const trust::SumList& list) const {
    const registry::Registry registry = load(root.path());
    std::vector<const registry::Package*> packages = registry.List();
    auto staged = Staging::Stage(list, root.path(), packages, parent.path(), [] { return 0; });
    return staged;
  }

  // `install --all` from the root at `at`, verified against `list` when it is given.
  base::Expected<void> installAll(const std::string& at, const trust::SumList* list) {
    setenv("LOG", log().c_str(), 1);
    setenv("TOLVIK_STAGING_DIR", parent.path().c_str(), 1);
    trust::VerifiedMedium medium{"CN=test", "", list != nullptr ? *list : trust::SumList{}};
    const registry::Registry registry = load(at);
    Engine engine = NewEngine(at, false, false, os);
    engine.medium = list != nullptr ? &medium : nullptr;
    auto order = resolveDependencies(registry, {"tool"});
    EXPECT_TRUE(order) << order.error().message();
    Batch batch = engine.InstallAll(order ? *order : std::vector<const registry::Package*>{});
    unsetenv("TOLVIK_STAGING_DIR");
    unsetenv("LOG");
    return batch.outcome;
  }

  std::string log() const { return scratch / "steps.log"; }
  std::string pkg(const std::string& rel) const { return root / (osDir + "/" + rel); }

  test::TempDir root;
  test::TempDir parent;   // where staging directories are made
  test::TempDir scratch;  // the log, and files outside the root
  osdetect::OSInfo os;
};

TEST_F(StagingTest, GoodSetRunsFromThePrivateCopyWithTheRootsLayout) {
  const trust::SumList list = listOf(root.path());
  ASSERT_TRUE(installAll(root.path(), &list));
  // The log names the staging directory, "stage-PID-" and six characters;
  // it is gone after the run.
  const std::string log = test::readFile(this->log());
  const std::string prefix = "app verified ran " + parent.path() + "/stage-" + std::to_string(getpid()) + "-";
  ASSERT_TRUE(log.starts_with(prefix)) << log;
  const std::string appDir = prefix.substr(17) + log.substr(prefix.size(), 6) + "/" + osDir + "/app";
  EXPECT_EQ(log, "app verified ran " + appDir + " " + appDir + "\ntool verified\n");
  EXPECT_EQ(entriesOf(parent.path()), std::vector<std::string>{});
  // No chmod touched the medium.
  EXPECT_EQ(modeOf(pkg("app/install.sh")), 0644u);
  EXPECT_EQ(modeOf(pkg("common/install.sh")), 0644u);
}

TEST_F(StagingTest, CopiesTakeTheirModesFromTheListAndLinksTheirListedText) {
  ASSERT_EQ(symlink("data.txt", pkg("app/alias").c_str()), 0);
  trust::SumList list = listOf(root.path());
  list.paths.at(osDir + "/app/data.txt").mode = 0600;
  list.paths.at(osDir + "/app/bin/run").mode = 0700;
  std::string dir;
  {
    auto staged = stage(list);
    ASSERT_TRUE(staged) << staged.error().message();
    dir = staged->Dir();
    const std::string app = dir + "/" + osDir + "/app";
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(app + "/data.txt"), 0600u);
    EXPECT_EQ(modeOf(app + "/bin/run"), 0700u);
    EXPECT_EQ(modeOf(pkg("app/bin/run")), 0755u);
    EXPECT_EQ(fs::read_symlink(app + "/alias"), "data.txt");
    EXPECT_EQ(test::readFile(app + "/data.txt"), "verified\n");
    EXPECT_EQ(test::readFile(dir + "/" + osDir + "/common/lib.sh"), "WORD=verified\n");
  }
  EXPECT_FALSE(fs::exists(dir));
}

struct Refusal {
  std::string title;
  // Changes the root after it was listed; gets the root's OS directory and a scratch directory.
  std::function<void(const std::string& dir, const std::string& outside)> change;
  std::string error;  // with ROOT for the root's path
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.title; }

class StagingRefusal : public StagingTest, public testing::WithParamInterface<Refusal> {};

TEST_P(StagingRefusal, StagesNothingAndLeavesNothingBehind) {
  const trust::SumList list = listOf(root.path());
  GetParam().change(root / osDir, scratch.path());
  auto staged = stage(list);
  ASSERT_FALSE(staged);
  std::string expected = GetParam().error;
  if (auto at = expected.find("ROOT"); at != std::string::npos) expected.replace(at, 4, root.path());
  EXPECT_EQ(staged.error().message(), expected);
  EXPECT_EQ(entriesOf(parent.path()), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, StagingRefusal,
    testing::Values(
        Refusal{"file rewritten after listing",
                [](const std::string& dir, const std::string&) { test::writeFile(dir + "/app/data.txt", "forged\n"); },
                "文件内容与签名清单不符: ubuntu-22.04/app/data.txt"},
        Refusal{"shared script rewritten after listing",
                [](const std::string& dir, const std::string&) { test::writeFile(dir + "/common/install.sh", "id\n"); },
                "文件内容与签名清单不符: ubuntu-22.04/common/install.sh"},
        Refusal{"file beside the shared script rewritten",
                [](const std::string& dir, const std::string&) { test::writeFile(dir + "/common/lib.sh", "WORD=x\n"); },
                "文件内容与签名清单不符: ubuntu-22.04/common/lib.sh"},
        Refusal{"link swapped in place of a file",
                [](const std::string& dir, const std::string& outside) {
                  test::writeFile(outside + "/forged", "forged\n");
                  fs::remove(dir + "/app/data.txt");
                  fs::create_symlink(outside + "/forged", dir + "/app/data.txt");
                },
                "文件类型与签名清单不符: ubuntu-22.04/app/data.txt"},
        Refusal{"link swapped in place of a subfolder",
                [](const std::string& dir, const std::string& outside) {
                  fs::rename(dir + "/app/bin", outside + "/bin");
                  fs::create_symlink(outside + "/bin", dir + "/app/bin");
                },
                "文件不在签名清单中: ubuntu-22.04/app/bin"},
        Refusal{"unlisted file added",
                [](const std::string& dir, const std::string&) { test::writeFile(dir + "/app/bin/extra", "x"); },
                "文件不在签名清单中: ubuntu-22.04/app/bin/extra"},
        Refusal{"listed file removed",
                [](const std::string& dir, const std::string&) { fs::remove(dir + "/app/bin/run"); },
                "签名清单中的文件不存在: ubuntu-22.04/app/bin/run"},
        Refusal{"link swapped in place of the shared script",
                [](const std::string& dir, const std::string& outside) {
                  fs::rename(dir + "/common/install.sh", outside + "/install.sh");
                  fs::create_symlink(outside + "/install.sh", dir + "/common/install.sh");
                },
                "文件类型与签名清单不符: ubuntu-22.04/common/install.sh"},
        Refusal{"FIFO in place of a listed file",
                [](const std::string& dir, const std::string&) {
                  fs::remove(dir + "/app/data.txt");
                  ASSERT_EQ(mkfifo((dir + "/app/data.txt").c_str(), 0644), 0);
                },
                "不是普通文件: ROOT/ubuntu-22.04/app/data.txt"}),
    test::titleName<Refusal>);
// clang-format on

// A file beside the shared script that the list does not hold is not copied
// and not refused: the script's folder is not a package folder.
TEST_F(StagingTest, UnlistedFileBesideASharedScriptIsLeftOnTheMedium) {
  const trust::SumList list = listOf(root.path());
  test::writeFile(pkg("common/notes.txt"), "x");
  auto staged = stage(list);
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_FALSE(fs::exists(staged->Dir() + "/" + osDir + "/common/notes.txt"));
}

// The list covers the root only: a script_path that leads out of it names
// bytes that no one signed.
TEST_F(StagingTest, ScriptOutsideTheRootIsRefused) {
  test::writeFile(scratch / "outside.sh", "id\n");
  const std::string climb = "../../../" + scratch.path().substr(scratch.path().rfind('/') + 1) + "/outside.sh";
  test::writeFile(pkg("tool/package.yaml"), "name: tool\nscript_path: " + climb + "\n");
  auto staged = stage(listOf(root.path()));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(), "安装脚本不在软件包根目录中: " + scratch / "outside.sh");
  EXPECT_EQ(entriesOf(parent.path()), std::vector<std::string>{});
}

TEST_F(StagingTest, ShortSpaceIsRefusedBeforeAnythingIsCopied) {
  if (mount("tolvik-test", parent.path().c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
    GTEST_SKIP() << "mounting is not allowed here: " << std::strerror(errno);
  }
  auto staged = stage(listOf(root.path()));
  const bool empty = entriesOf(parent.path()).empty();
  ASSERT_EQ(umount2(parent.path().c_str(), MNT_DETACH), 0);
  ASSERT_FALSE(staged);
  const std::regex message("暂存空间不足: " + parent.path() + " 需要 [0-9]+ KiB, 可用 16 KiB");
  EXPECT_TRUE(std::regex_match(staged.error().message(), message)) << staged.error().message();
  EXPECT_TRUE(empty);
}

TEST_F(StagingTest, ParentThatOthersMayWriteToIsRefused) {
  ASSERT_EQ(chmod(parent.path().c_str(), 0777), 0);
  auto staged = stage(listOf(root.path()));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(), "暂存目录不安全: " + parent.path());
}

// A staging directory whose run was killed outright is removed by the next
// run; one that a run holds is kept, whatever process id its name gives (a
// run in another process-id namespace sharing the directory), and so is one
// made a moment ago, which its run may not have locked yet.
TEST_F(StagingTest, AbandonedStagingDirectoryIsRemoved) {
  const auto agedDir = [&](const std::string& name) {
    const std::string dir = parent / name;
    test::writeFile(dir + "/ubuntu-22.04/app/install.sh", "x");
    const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    return dir;
  };
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);  // a process id no process here has
  const std::string abandoned = agedDir("stage-" + std::to_string(getpid()) + "-abcdef");
  const std::string held = agedDir("stage-" + gone + "-held00");
  const int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const std::string fresh = parent / ("stage-" + gone + "-fresh0");
  test::makeDirs(fresh);

  auto staged = stage(listOf(root.path()));
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(held + "/ubuntu-22.04/app/install.sh"));
  EXPECT_TRUE(fs::exists(fresh));
  close(lock);
}

// Ctrl-C while a staged package runs ends the run, and the staging
// directory goes with it. The run happens in a child process, as the
// interrupt stays recorded for the rest of the process that saw it.
TEST_F(StagingTest, InterruptedRunRemovesTheStagingDirectory) {
  test::writeFile(pkg("app/install.sh"), "echo app >> \"$LOG\"\nkill -INT $PPID\nsleep 5\n");
  const trust::SumList list = listOf(root.path());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto outcome = installAll(root.path(), &list);
    _exit(!outcome && outcome.error().message() == "安装被中断 (SIGINT)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(log()), "app\n");
  EXPECT_EQ(entriesOf(parent.path()), std::vector<std::string>{});
}

// What the medium holds when "tool" starts, after "app" has run and changed
// it; with a verified medium "tool" must still run what was verified.
struct Swap {
  std::string title;
  bool verified;
  std::string toolLine;
};

void PrintTo(const Swap& s, std::ostream* os) { *os << s.title; }

class MediumChangedDuringTheRun : public StagingTest, public testing::WithParamInterface<Swap> {};

// "app" rewrites the shared script and the file beside it on the medium while it runs.
TEST_P(MediumChangedDuringTheRun, FileRewrittenWhileThePreviousPackageRuns) {
  const trust::SumList list = listOf(root.path());
  test::writeFile(pkg("app/install.sh"),
                  "echo 'WORD=forged' > \"$ROOT/" + osDir + "/common/lib.sh\"\necho app >> \"$LOG\"\n");
  trust::SumList relisted = list;
  relisted.paths[osDir + "/app/install.sh"].sha256 = base::sha256Hex(test::readFile(pkg("app/install.sh")));
  setenv("ROOT", root.path().c_str(), 1);
  auto outcome = installAll(root.path(), GetParam().verified ? &relisted : nullptr);
  unsetenv("ROOT");
  EXPECT_TRUE(outcome);
  EXPECT_EQ(test::readFile(log()), "app\n" + GetParam().toolLine + "\n");
}

// The medium's bind mount is switched to another medium while "app" runs:
// lazily unmounted, and a forged copy mounted at the same path.
TEST_P(MediumChangedDuringTheRun, BindMountSwitchedUnderARunningBatch) {
  test::TempDir forged, mountPoint;
  writeRoot(forged.path(), "forged");
  if (mount(root.path().c_str(), mountPoint.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mounts are not allowed here: " << std::strerror(errno);
  }
  const std::string app = "umount -l \"$MEDIUM\" && mount --bind \"$FORGED\" \"$MEDIUM\"\necho app >> \"$LOG\"\n";
  test::writeFile(pkg("app/install.sh"), app);
  const trust::SumList list = listOf(root.path());
  setenv("MEDIUM", mountPoint.path().c_str(), 1);
  setenv("FORGED", forged.path().c_str(), 1);
  auto outcome = installAll(mountPoint.path(), GetParam().verified ? &list : nullptr);
  unsetenv("MEDIUM");
  unsetenv("FORGED");
  const bool switched = test::readFile(mountPoint / (osDir + "/common/lib.sh")) == "WORD=forged\n";
  while (umount2(mountPoint.path().c_str(), MNT_DETACH) == 0) {
  }
  ASSERT_TRUE(switched) << "the script could not switch the mount";
  EXPECT_TRUE(outcome);
  EXPECT_EQ(test::readFile(log()), "app\n" + GetParam().toolLine + "\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, MediumChangedDuringTheRun,
    testing::Values(
        Swap{"verified medium runs the verified bytes", true, "tool verified"},
        // Without a list the medium is read as the run reaches it: the change shows.
        Swap{"unverified medium runs what is there", false, "tool forged"}),
    test::titleName<Swap>);
// clang-format on

}  // namespace
}  // namespace tolvik::installer
