// install --report FILE end to end: the report beside an unchanged console
// run, after failures and after an error before any package ran; what the
// report path may be (links, FIFOs, devices) and what it never harms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install_fixture.h"

namespace tolvik::test {
namespace {

class InstallReport : public InstallFixture {
 protected:
  std::string reportPath() const { return scratch / "report.json"; }
  // Returns the report file's text.
  std::string report() const { return readFile(reportPath()); }
  // A plain substring test, so JSON can be checked piece by piece, indentation included.
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(InstallReport, LeavesTheConsoleAsItIsAndRecordsEveryPackage) {
  addPackage("lib", "name: lib\nversion: 2.1\n", "echo preparing lib\necho disk full >&2\nexit 3\n");
  addPackage("app", "name: app\nversion: 1.0\ndependencies: [lib]\n");
  // The same install without --report is the baseline; durations are stripped because they vary
  // between runs.
  RunOutput plain = install({"app"});
  RunOutput reported = install({"app", "--report", reportPath()});
  EXPECT_EQ(withoutDurations(reported.out), withoutDurations(plain.out));
  EXPECT_EQ(reported.err, plain.err);
  EXPECT_EQ(reported.status, 1);

  const std::string json = report();
  // Pins the two-space indentation and the order of the first top-level keys.
  EXPECT_TRUE(has(json, "  \"format\": 1,\n  \"tolvik_version\": \"" TOLVIK_VERSION "\",\n")) << json;
  EXPECT_TRUE(has(json, "\"id\": \"ubuntu-22.04\"")) << json;
  EXPECT_TRUE(has(json, "\"os_dir\": \"" + root.path() + "/ubuntu-22.04\"")) << json;
  // The request records the names as they were asked for: only app, not its dependency lib.
  EXPECT_TRUE(has(json, "\"packages\": [\"app\"],\n    \"all\": false,")) << json;
  EXPECT_TRUE(has(json, "\"name\": \"lib\",\n      \"version\": \"2.1\",\n      \"status\": \"failed\",")) << json;
  // The tail holds the script's standard output and standard error in the order they were written.
  EXPECT_TRUE(has(json, "\"error\": \"exit status 3\",\n      \"output_tail\": \"preparing lib\\ndisk full\\n\""))
      << json;
  EXPECT_TRUE(has(json, "\"name\": \"app\",\n      \"version\": \"1.0\",\n      \"status\": \"installed\",")) << json;
  // The closing "}\n" proves that error and exit_status are the last fields of the document.
  EXPECT_TRUE(has(json, "\"error\": \"1 个软件包安装失败\",\n  \"exit_status\": 1\n}\n")) << json;
}

TEST_F(InstallReport, IsWrittenWhenTheRunFailsBeforeAnyPackage) {
  // No folder is named "missing", so the run fails before any package runs, yet a report with an
  // empty package list is still written.
  RunOutput result = install({"missing", "--report", reportPath()});
  EXPECT_EQ(result.status, 1);
  const std::string json = report();
  EXPECT_TRUE(has(json, "\"packages\": [],")) << json;
  EXPECT_TRUE(has(json, "\"exit_status\": 1")) << json;
}

TEST_F(InstallReport, AnUnwritableReportFailsASuccessfulRun) {
  addPackage("app", "name: app\n");
  const std::string path = scratch / "no-such-dir/report.json";
  // The report's directory does not exist; this turns an otherwise successful run into status 1.
  RunOutput result = install({"app", "--report", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, errorReport("无法写入安装报告 " + path + ": No such file or directory"));
}

// A package whose script leaves a mark: whether anything ran.
constexpr const char* markingScript = "echo ran >>\"$LOG\"\n";

TEST_F(InstallReport, ABadPathFailsBeforeAnythingRuns) {
  addPackage("app", "name: app\n", markingScript);
  writeFile(scratch / "plain-file", "keep\n");
  struct Case {
    std::string path;
    std::string reason;
  };
  // Every bad path is rejected before the system line or any script: standard output and the step
  // log stay empty. A trailing slash on a name that does not exist counts as a directory, and "."
  // is resolved against the working directory.
  for (const Case& c : {
           Case{scratch / "no-such-dir/report.json", "No such file or directory"},
           Case{scratch.path(), "Is a directory"},
           Case{scratch / "new-dir/", "Is a directory"},
           Case{".", "Is a directory"},
           Case{scratch / "plain-file/report.json", "Not a directory"},
       }) {
    RunOutput result = install({"app", "--report", c.path}, logged());
    EXPECT_EQ(result.status, 1) << c.path;
    EXPECT_EQ(result.out, "") << c.path;
    EXPECT_EQ(result.err, errorReport("无法写入安装报告 " + c.path + ": " + c.reason)) << c.path;
    EXPECT_EQ(steps(), "") << c.path;
  }
  // An empty path is shown quoted in the message so it stays visible.
  RunOutput empty = install({"app", "--report", ""}, logged());
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, errorReport("无法写入安装报告 \"\": No such file or directory"));
  EXPECT_EQ(steps(), "");
  // The plain file under the "Not a directory" path is left as it was.
  EXPECT_EQ(readFile(scratch / "plain-file"), "keep\n");
}

TEST_F(InstallReport, ASymbolicLinkIsFollowedAndKept) {
  addPackage("app", "name: app\n");
  makeDirs(scratch / "reports");
  struct Case {
    std::string link;
    std::string pointsTo;  // as written in the link
    std::string target;    // the file that receives the report
  };
  // Four cases: an absolute target, a relative target resolved against the link's directory, a
  // chain through the first link, and a dangling link whose target does not exist yet.
  for (const Case& c : {
           Case{scratch / "absolute.json", scratch / "reports/a.json", scratch / "reports/a.json"},
           Case{scratch / "relative.json", "reports/r.json", scratch / "reports/r.json"},
           Case{scratch / "chain.json", "absolute.json", scratch / "reports/a.json"},
           Case{scratch / "dangling.json", "reports/new.json", scratch / "reports/new.json"},
       }) {
    // Every existing target gets old content first, so the report must overwrite it. The dangling
    // case's target is deliberately left uncreated.
    if (c.target != scratch / "reports/new.json") writeFile(c.target, "old report\n");
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), c.link.c_str()), 0) << c.link;
    RunOutput result = install({"app", "--report", c.link});
    EXPECT_EQ(result.status, 0) << c.link << result.err;
    struct stat info {};
    // lstat, not stat: the link itself must still be a link, not replaced by a regular file.
    ASSERT_EQ(::lstat(c.link.c_str(), &info), 0) << c.link;
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.link;
    std::string buffer(4096, '\0');
    // readlink adds no terminating NUL; the length it returns trims the buffer to exactly the link
    // text.
    buffer.resize(std::size_t(::readlink(c.link.c_str(), buffer.data(), buffer.size())));
    EXPECT_EQ(buffer, c.pointsTo) << c.link;
    EXPECT_TRUE(has(readFile(c.target), "\"status\": \"installed\"")) << c.link;
  }
}

TEST_F(InstallReport, AFifoIsWrittenInPlace) {
  addPackage("app", "name: app\n");
  const std::string fifo = scratch / "report.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The reader in the background, as a fleet tool would read a pipe.
  RunOutput result = run("/bin/bash", {"-c",
                                       "cat \"$1\" >\"$2\" & \"$3\" install app -p \"$4\" --os " + fixtureOS +
                                           " --report \"$1\" >/dev/null; status=$?; wait; exit $status",
                                       "bash", fifo, scratch / "read.json", tolvikBinary(), root.path()});
  // bash waits for the background cat after install, so read.json is complete before it is read;
  // install's own status is what the script returns.
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  // The FIFO is still a FIFO, so it was written through, not replaced.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(has(readFile(scratch / "read.json"), "\"name\": \"app\"")) << readFile(scratch / "read.json");
}

TEST_F(InstallReport, ADryRunReportSaysPlanned) {
  addPackage("lib", "name: lib\n", markingScript);
  addPackage("app", "name: app\ndependencies: [lib]\n", markingScript);
  // Neither marking script may run, so the step log must stay empty.
  RunOutput result = install({"app", "--dry-run", "--report", reportPath()}, logged());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string json = report();
  // Neither manifest gives a version, so the version is an empty string.
  EXPECT_TRUE(has(json, "\"name\": \"lib\",\n      \"version\": \"\",\n      \"status\": \"planned\",")) << json;
  EXPECT_TRUE(has(json, "\"name\": \"app\",\n      \"version\": \"\",\n      \"status\": \"planned\",")) << json;
  EXPECT_FALSE(has(json, "\"installed\"")) << json;
  EXPECT_EQ(steps(), "");
}

// The system's own device files, in a private mount namespace whose /dev is
// a fresh tmpfs holding new device nodes: a wrong write replaces only those.
class ReportOnDevices : public InstallReport {
 protected:
  void SetUp() override {
    // Probes whether unshare can make a private mount namespace here and skips the tests when it
    // cannot.
    RunOutput probe = run("/usr/bin/unshare", {"-m", "--propagation", "private", "true"});
    if (probe.status != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
  }

  // Runs install with --report PATH in the namespace, then prints the file
  // type and mode of PATH after "--- ".
  RunOutput installInNamespace(const std::string& package, const std::string& path) const {
    // set -e aborts if mount, mknod or ln fail. Install's failure is caught by `|| status=$?`, so
    // stat still reports the path's type and the script exits with install's status.
    const std::string script =
        "set -e\n"
        "mount -t tmpfs -o mode=0755 tolvik-test-dev /dev\n"
        "mknod -m 0666 /dev/null c 1 3 && mknod -m 0666 /dev/full c 1 7\n"
        "ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout\n"
        "status=0\n"
        "\"$1\" install \"$2\" -p \"$3\" --os " +
        fixtureOS +
        " --report \"$4\" || status=$?\n"
        "echo \"--- $(stat -c '%F %a' \"$4\")\"\n"
        "exit $status\n";
    // "bash" fills $0, so $1 to $4 are the binary, the package, the root and the report path.
    return run("/usr/bin/unshare", {"-m", "--propagation", "private", "bash", "-c", script, "bash", tolvikBinary(),
                                    package, root.path(), path});
  }
};

TEST_F(ReportOnDevices, AreWrittenInPlaceNeverReplaced) {
  addPackage("app", "name: app\n");
  addPackage("broken", "name: broken\n", "exit 3\n");
  struct Case {
    std::string package;
    std::string path;
    int status;
    std::string err;       // standard error, exactly; empty: whatever a failing package prints
    std::string typeLine;  // the last line of standard output
  };
  // Every write to /dev/full fails with "No space left on device".
  const std::string noSpace = "无法写入安装报告 /dev/full: No space left on device";
  for (const Case& c : {
           // /dev/null succeeds. /dev/full fails an otherwise good run. A failing package gets the
           // report error added. /dev/stdout is a symlink that must remain one.
           Case{"app", "/dev/null", 0, "", "--- character special file 666\n"},
           Case{"app", "/dev/full", 1, errorReport(noSpace), "--- character special file 666\n"},
           Case{"broken", "/dev/full", 1, "", "--- character special file 666\n"},
           Case{"app", "/dev/stdout", 0, "", "--- symbolic link 777\n"},
       }) {
    RunOutput result = installInNamespace(c.package, c.path);
    EXPECT_EQ(result.status, c.status) << c.path << result.err;
    EXPECT_TRUE(result.out.ends_with(c.typeLine)) << c.path << result.out;
    // For the broken package, standard error also carries the script's unpinned output, so only
    // its ending is checked below.
    if (!c.err.empty() || c.package == "app") {
      EXPECT_EQ(result.err, c.err) << c.path;
    }
    if (c.package == "broken") {
      // Both errors share one line, joined by "; ".
      EXPECT_TRUE(result.err.ends_with("1 个软件包安装失败; " + noSpace + "\n")) << result.err;
    }
  }
  // The report went into standard output, after the console text.
  RunOutput toStdout = installInNamespace("app", "/dev/stdout");
  const std::size_t json = toStdout.out.find("{\n  \"format\": 1,");
  ASSERT_NE(json, std::string::npos) << toStdout.out;
  // Standard output starts with the console's system line, and the JSON found above comes later.
  EXPECT_TRUE(toStdout.out.starts_with(systemLine)) << toStdout.out;
}

}  // namespace
}  // namespace tolvik::test
