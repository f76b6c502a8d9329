// The install history: the line it writes and how it is appended, with real
// files, links and permission bits.
#include "installer/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/harness.h"

namespace tolvik::installer {
namespace {

using test::modeOf;

using std::chrono::seconds;
using std::chrono::system_clock;

// Start and end are written in UTC with a Z suffix, 75 seconds apart.
TEST(HistoryLine, HoldsTheWholeRunOnOneLine) {
  HistoryEntry entry;
  entry.start = system_clock::time_point(seconds(1'780'000'000));
  entry.end = entry.start + seconds(75);
  entry.uid = 0;
  // An empty sudo user, like the empty filesystem label, is written as null, not "".
  entry.sudoUser = "";
  entry.loginUid = 1000;
  // The third argument holds a quote and a newline: a"b\nc must come out escaped as "a\"b\nc" so
  // the line stays one line.
  entry.command = {"tolvik", "install", "a\"b\nc", "-p", "/media/usb"};
  entry.packagesRoot = "/media/usb";
  entry.filesystemUuid = "1B2C-3D4E";
  entry.filesystemLabel = "";
  entry.signer = "CN=Packaging,O=Site";
  entry.listSha256 = std::string(64, 'a');
  entry.run.toolVersion = "1.2.3";
  entry.run.osID = "ubuntu-22.04";
  // Each package is written with only its name, version, status and two hashes. The error and
  // output fields do not appear, and empty hashes become null.
  entry.run.packages = {{"lib", "2.1", PackageStatus::Installed, 0, "", "", std::string(64, 'b'), std::string(64, 'c')},
                        {"app", "1.0", PackageStatus::Failed, 0, "exit status 3", "tail", "", ""},
                        {"doc", "", PackageStatus::NotStarted, 0, "", "", "", ""}};
  entry.run.error = "1 个软件包安装失败";
  entry.run.exitStatus = 1;
  // The whole run is one JSON object ending in a single "\n". The command array is joined with ",
  // ", while the other fields have no spaces.
  EXPECT_EQ(historyLine(entry),
            "{\"format\":1,\"start\":\"2026-05-28T20:26:40Z\",\"end\":\"2026-05-28T20:27:55Z\","
            "\"tolvik_version\":\"1.2.3\",\"who\":{\"uid\":0,\"sudo_user\":null,\"login_uid\":1000},"
            "\"command\":[\"tolvik\", \"install\", \"a\\\"b\\nc\", \"-p\", \"/media/usb\"],"
            "\"packages_root\":{\"path\":\"/media/usb\",\"uuid\":\"1B2C-3D4E\",\"label\":null},"
            "\"signer\":\"CN=Packaging,O=Site\",\"list_sha256\":\"" +
                std::string(64, 'a') +
                "\",\"os\":\"ubuntu-22.04\",\"packages\":["
                "{\"name\":\"lib\",\"version\":\"2.1\",\"status\":\"installed\",\"manifest_sha256\":\"" +
                std::string(64, 'b') + "\",\"script_sha256\":\"" + std::string(64, 'c') +
                "\"},"
                "{\"name\":\"app\",\"version\":\"1.0\",\"status\":\"failed\",\"manifest_sha256\":null,"
                "\"script_sha256\":null},"
                "{\"name\":\"doc\",\"version\":\"\",\"status\":\"not started\",\"manifest_sha256\":null,"
                "\"script_sha256\":null}],"
                "\"interrupted\":false,\"error\":\"1 个软件包安装失败\",\"exit_status\":1}\n");
}

class AppendHistory : public testing::Test {
 protected:
  // Fixes the umask at 022 so the modes of created files are predictable, and restores the
  // caller's mask afterwards.
  void SetUp() override { savedMask = umask(022); }
  void TearDown() override { umask(savedMask); }

  test::TempDir dir;
  mode_t savedMask = 0;
};

// The missing tolvik directory is created 0755 and the log 0640 under umask 022. The second call
// appends after the first line instead of replacing it.
TEST_F(AppendHistory, CreatesItsDirectoryAndLogAndAddsLineAfterLine) {
  const std::string log = dir / "tolvik/history.jsonl";
  ASSERT_TRUE(appendHistory(log, "{\"run\":1}\n"));
  ASSERT_TRUE(appendHistory(log, "{\"run\":2}\n"));
  EXPECT_EQ(test::readFile(log), "{\"run\":1}\n{\"run\":2}\n");
  EXPECT_EQ(modeOf(dir / "tolvik"), 0755u);
  EXPECT_EQ(modeOf(log), 0640u);
}

// An existing log keeps its own mode 0600; appending does not reset it to 0640.
TEST_F(AppendHistory, KeepsAnExistingLogsMode) {
  const std::string log = dir / "history.jsonl";
  test::writeFile(log, "old\n", 0600);
  ASSERT_TRUE(appendHistory(log, "new\n"));
  EXPECT_EQ(test::readFile(log), "old\nnew\n");
  EXPECT_EQ(modeOf(log), 0600u);
}

// A link put in the log's place could make root append to any file.
TEST_F(AppendHistory, RefusesALinkInTheLogsPlace) {
  // The log is a symbolic link to a root-style file. Appending must fail with the "Too many levels
  // of symbolic links" reason and leave the target's content as it was.
  const std::string target = dir / "shadow", log = dir / "history.jsonl";
  test::writeFile(target, "root:x:0:0\n", 0600);
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  auto appended = appendHistory(log, "line\n");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message(), "无法写入安装历史 " + log + ": Too many levels of symbolic links");
  EXPECT_EQ(test::readFile(target), "root:x:0:0\n");
}

// A regular file stands where a directory is needed, so the error names the full log path and "Not
// a directory".
TEST_F(AppendHistory, NamesThePathAndTheReasonWhenItCannotWrite) {
  test::writeFile(dir / "file", "");
  const std::string log = dir / "file/history.jsonl";
  auto appended = appendHistory(log, "line\n");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message(), "无法写入安装历史 " + log + ": Not a directory");
}

// A character device as the log must still report success.
TEST_F(AppendHistory, DevNullTakesTheLineWithoutASync) { EXPECT_TRUE(appendHistory("/dev/null", "line\n")); }

}  // namespace
}  // namespace tolvik::installer
