// The install history end to end: the line each real run appends, nothing
// for a dry run, and a log that cannot be written as a mere warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "base/filesystem_id.h"
#include "base/sha256.h"
#include "install_fixture.h"

namespace tolvik::test {
namespace {

class InstallHistory : public InstallFixture {
 protected:
  // The run's options with the history at `path` and a sudo caller.
  RunOptions recorded(const std::string& path) const {
    // Each TOLVIK_HISTORY entry that logged() supplies is rewritten in place rather than a second
    // one appended, so the child sees one value naming `path`.
    RunOptions options = logged();
    for (std::string& entry : options.env) {
      if (entry.starts_with("TOLVIK_HISTORY=")) entry = "TOLVIK_HISTORY=" + path;
    }
    // A known SUDO_USER lets callerAndRoot spell out the "sudo_user" field exactly.
    options.env.push_back("SUDO_USER=alice");
    return options;
  }
  // ADryRunWritesNothing checks that this log directory is still absent after a dry run, so a real
  // run has to create it.
  std::string historyPath() const { return scratch / "log/history.jsonl"; }

  std::string sha(const std::string& path) const { return base::sha256Hex(readFile(path)); }
  // An empty filesystem field is expected as JSON null, not as an empty string: a filesystem with
  // no label gives "label":null.
  static std::string quoted(const std::string& text) { return text.empty() ? "null" : "\"" + text + "\""; }

  // What the history says of the caller and the root, as this test runs them.
  std::string callerAndRoot(const std::vector<std::string>& args) const {
    // The child inherits the test's login uid, so the test's own value predicts the one the
    // history records.
    std::string login = readFile("/proc/self/loginuid");
    // This one value is expected as JSON null rather than as a number.
    if (login == "4294967295") login = "null";
    // The expected argv in the order the run receives it: the binary, "install", the test's words,
    // then -p ROOT and --os OS last.
    std::string command = "[\"" + tolvikBinary() + "\", \"install\"";
    for (const auto& arg : args) command += ", \"" + arg + "\"";
    command += ", \"-p\", \"" + root.path() + "\", \"--os\", \"" + fixtureOS + "\"]";
    // UUID and label come from whatever filesystem holds the packages root, so the expected line
    // fits the disk the test runs on.
    const base::FilesystemId fs = base::filesystemIdOf(root.path());
    return "\"who\":{\"uid\":" + std::to_string(getuid()) + ",\"sudo_user\":\"alice\",\"login_uid\":" + login +
           "},\"command\":" + command + ",\"packages_root\":{\"path\":\"" + root.path() +
           "\",\"uuid\":" + quoted(fs.uuid) + ",\"label\":" + quoted(fs.label) + "}";
  }
};

// Timestamps vary; their form does not.
std::string withoutTimes(const std::string& text) {
  // Matches only quoted, second-precision UTC stamps of the form "YYYY-MM-DDTHH:MM:SSZ"; the
  // quotes go too, which leaves TIME bare in the expected line.
  static const std::regex time("\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
  return std::regex_replace(text, time, "TIME");
}

TEST_F(InstallHistory, EachRealRunAddsOneLineAndADryRunNone) {
  // lib's script exits 3, so lib is recorded as failed, and app, which depends on it, still
  // follows it as installed.
  addPackage("lib", "name: lib\nversion: 2.1\n", "echo lib >> \"$LOG\"\nexit 3\n");
  addPackage("app", "name: app\nversion: 1.0\ndependencies: [lib]\n");
  RunOutput first = install({"app"}, recorded(historyPath()));
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, errorReport("1 个软件包安装失败"));
  // The dry run uses the same history path; the single expected line shows that it appended
  // nothing.
  RunOutput dry = install({"app", "--dry-run"}, recorded(historyPath()));
  EXPECT_EQ(dry.status, 0) << dry.err;
  // Packages are listed in install order, dependency first, and each one carries the SHA-256 of
  // its manifest and its script.
  const std::string line = "{\"format\":1,\"start\":TIME,\"end\":TIME,\"tolvik_version\":\"" TOLVIK_VERSION "\"," +
                           callerAndRoot({"app"}) +
                           ",\"signer\":null,\"list_sha256\":null,\"os\":\"ubuntu-22.04\",\"packages\":["
                           "{\"name\":\"lib\",\"version\":\"2.1\",\"status\":\"failed\",\"manifest_sha256\":\"" +
                           sha(packageDir("lib") + "/package.yaml") + "\",\"script_sha256\":\"" + sha(script("lib")) +
                           "\"},{\"name\":\"app\",\"version\":\"1.0\",\"status\":\"installed\",\"manifest_sha256\":\"" +
                           sha(packageDir("app") + "/package.yaml") + "\",\"script_sha256\":\"" + sha(script("app")) +
                           "\"}],\"interrupted\":false,\"error\":\"1 个软件包安装失败\",\"exit_status\":1}\n";
  EXPECT_EQ(withoutTimes(readFile(historyPath())), line);

  // A second real run appends an identical line; it does not rewrite the file.
  RunOutput second = install({"app"}, recorded(historyPath()));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(withoutTimes(readFile(historyPath())), line + line);
}

TEST_F(InstallHistory, ADryRunWritesNothing) {
  addPackage("app", "name: app\n");
  RunOutput dry = install({"app", "--dry-run"}, recorded(historyPath()));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(access(historyPath().c_str(), F_OK), 0);
  // Not even the parent directory is created.
  EXPECT_NE(access((scratch / "log").c_str(), F_OK), 0);
}

TEST_F(InstallHistory, ALogThatCannotBeWrittenIsAWarningAndTheRunSucceeds) {
  addPackage("app", "name: app\n");
  // A run without a history path gives the console output that the warned run must reproduce.
  RunOutput plain = install({"app"});
  // A regular file named "file" makes the history's parent a non-directory, so opening the log
  // fails with "Not a directory".
  writeFile(scratch / "file", "");
  const std::string path = scratch / "file/history.jsonl";
  RunOutput warned = install({"app"}, recorded(path));
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(withoutDurations(warned.out), withoutDurations(plain.out));
  // The failure appears only as a warning on standard error, and the status stays 0.
  EXPECT_EQ(warned.err, "⚠  无法写入安装历史 " + path + ": Not a directory\n");
}

}  // namespace
}  // namespace tolvik::test
