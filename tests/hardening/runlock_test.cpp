// One install run at a time: a second real install is refused at once,
// naming the run that holds the lock, or waits for it with --wait. Dry runs
// take no lock.
#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

#include "hardening/fixture.h"
#include "hardening/jobs.h"
#include "hardening/session.h"

namespace tolvik::test {
namespace {

// Session runs the binary directly, so the root options go after the words: {"a-holds"} gives
// install a-holds -p ROOT --os ID.
std::vector<std::string> installArgs(const PackagesRoot& root, const std::vector<std::string>& words) {
  std::vector<std::string> args = {"install"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"-p", root.path(), "--os", osID});
  return args;
}

// The holder's age depends on timing, so "已运行 3 秒" becomes "已运行 N 秒" and the message can be
// compared exactly.
std::string withoutSeconds(const std::string& text) {
  static const std::regex seconds("已运行 \\d+ 秒");
  return std::regex_replace(text, seconds, "已运行 N 秒");
}

// True once /proc/locks shows `pid` waiting for a lock.
bool waitingForLock(pid_t pid) {
  // In /proc/locks a blocked request carries "->"; the trailing blank keeps pid 12 from matching
  // 123.
  const std::string waiter = "-> POSIX  ADVISORY  WRITE " + std::to_string(pid) + " ";
  // 1200 tries of 50 ms give up after about a minute.
  for (int tries = 0; tries < 1200; ++tries) {
    if (readFile("/proc/locks").find(waiter) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class RunLock : public testing::Test {
 protected:
  void SetUp() override {
    // The first step announces its pid, then keeps its run, and so the lock, busy until ROOT/go
    // appears; a-done marks that it ended.
    root.addPackage("a-holds", "", announcePid(root) + waitForGo(root) + "touch \"" + root.path() + "/a-done\"\n");
    // Says whether the first run had ended when this step ran.
    root.addPackage("b-second", "",
                    "if [ -e \"" + root.path() + "/a-done\" ]; then echo after; else echo during; fi > \"" +
                        root.path() + "/b-order\"\n");
  }
  PackagesRoot root;
};

TEST_F(RunLock, ASecondInstallIsRefusedAtOnceNamingTheHolder) {
  Session first(tolvikBinary(), installArgs(root, {"a-holds"}));
  // Once the pid file exists the first run is inside its script and holds the lock.
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));

  const RunOutput second = tolvikOn(root, {"install", "b-second"});
  const RunOutput dryRun = tolvikOn(root, {"install", "b-second", "--dry-run"});
  // Go is written only after both other runs, so the lock was held throughout.
  writeFile(root.path() + "/go", "");

  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, systemLine());
  EXPECT_EQ(withoutSeconds(second.err),
            errorReport("另一个 tolvik 安装正在运行 (PID " + std::to_string(first.pid()) +
                        "，已运行 N 秒)，同一时间只能运行一个安装；可加 --wait 等它结束后再安装"));
  // A zero wait checks that b-order is absent right now: the refused run never ran the step.
  EXPECT_FALSE(waitForFile(root.path() + "/b-order", 0));
  EXPECT_EQ(dryRun.status, 0);
  EXPECT_EQ(first.finish(), 0);
}

TEST_F(RunLock, WithWaitTheSecondInstallRunsOnceTheFirstHasEnded) {
  Session first(tolvikBinary(), installArgs(root, {"a-holds"}));
  const pid_t holder = first.pid();
  ASSERT_TRUE(waitForFile(root.path() + "/pid"));
  Session second(tolvikBinary(), installArgs(root, {"b-second", "--wait"}));
  // Go must come after the second run blocks, or the wait message checked below would never be
  // printed.
  ASSERT_TRUE(waitingForLock(second.pid()));

  writeFile(root.path() + "/go", "");

  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(second.finish(), 0);
  EXPECT_EQ(readFile(root.path() + "/b-order"), "after\n");
  EXPECT_EQ(withoutSeconds(second.err()),
            "另一个 tolvik 安装正在运行 (PID " + std::to_string(holder) + "，已运行 N 秒)，等待它结束…\n");
  EXPECT_EQ(withoutDurations(second.out()),
            systemLine() + installHeader({"b-second"}) + installSuccess(1, 1, "b-second") + summary(1, {}));
}

// The lock dies with its holder, however it ends.
TEST_F(RunLock, IsFreeAgainWhenItsHolderIsKilled) {
  {
    Session first(tolvikBinary(), installArgs(root, {"a-holds"}));
    ASSERT_TRUE(waitForFile(root.path() + "/pid"));
    // The step's shell outlives the killed tolvik and keeps waiting, so a-done is never made and
    // b-second reports during.
    kill(first.pid(), SIGKILL);
    first.finish();
  }
  const RunOutput second = tolvikOn(root, {"install", "b-second"});

  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(readFile(root.path() + "/b-order"), "during\n");
  // Lets the orphaned step of the killed run stop waiting.
  writeFile(root.path() + "/go", "");
}

}  // namespace
}  // namespace tolvik::test
