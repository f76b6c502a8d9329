// The install report: its JSON text, the output tail it keeps, and how it
// reaches the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs.h"
#include "installer/engine.h"
#include "installer/report.h"
#include "support/harness.h"

namespace tolvik::installer {
namespace {

// Durations are in nanoseconds: 1'234'000'000 is written as 1.234 and 40'000'000 as 0.040, always
// with three decimals.
RunReport sampleReport() {
  RunReport report;
  report.toolVersion = "1.0.0";
  report.osID = "kylin-v10";
  report.osDistro = "Kylin";
  report.arch = "amd64";
  report.osDir = "/media/usb/packages/kylin-v10";
  report.options.packagesDir = "/media/usb/packages";
  report.options.requested = {"vim"};
  report.packages = {
      {"ncurses", "6.1", PackageStatus::Installed, 1'234'000'000, "", ""},
      {"vim", "9.0", PackageStatus::Failed, 40'000'000, "exit status 3", "unpacking vim\nno space left\n"},
      {"vim-doc", "9.0", PackageStatus::NotStarted, 0, "", ""},
  };
  report.error = "1 个软件包安装失败";
  report.exitStatus = 1;
  return report;
}

TEST(ReportJson, HoldsTheRunTheOptionsAndEveryPackageInOrder) {
  // The document uses two-space indentation and ends with a newline. An empty error or output tail
  // is written as null, and options left unset give false or "".
  EXPECT_EQ(reportJson(sampleReport()), R"({
  "format": 1,
  "tolvik_version": "1.0.0",
  "os": {
    "id": "kylin-v10",
    "distro": "Kylin",
    "arch": "amd64"
  },
  "os_dir": "/media/usb/packages/kylin-v10",
  "options": {
    "packages_dir": "/media/usb/packages",
    "packages": ["vim"],
    "all": false,
    "dry_run": false,
    "verbose": false,
    "os": ""
  },
  "packages": [
    {
      "name": "ncurses",
      "version": "6.1",
      "status": "installed",
      "duration_seconds": 1.234,
      "error": null,
      "output_tail": null
    },
    {
      "name": "vim",
      "version": "9.0",
      "status": "failed",
      "duration_seconds": 0.040,
      "error": "exit status 3",
      "output_tail": "unpacking vim\nno space left\n"
    },
    {
      "name": "vim-doc",
      "version": "9.0",
      "status": "not started",
      "duration_seconds": 0.000,
      "error": null,
      "output_tail": null
    }
  ],
  "interrupted": false,
  "error": "1 个软件包安装失败",
  "exit_status": 1
}
)");
}

// A default report writes os_dir as null and the package list as "[]".
TEST(ReportJson, EmptyRunHasNoOSDirectoryAndAnEmptyPackageList) {
  RunReport report;
  report.options.all = true;
  const std::string json = reportJson(report);
  EXPECT_NE(json.find("\"os_dir\": null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"packages\": [],"), std::string::npos) << json;
  EXPECT_NE(json.find("\"all\": true,"), std::string::npos) << json;
}

// Script output is whatever bytes a script wrote: the JSON stays valid UTF-8.
TEST(ReportJson, EscapesQuotesControlCharactersAndBrokenBytes) {
  RunReport report;
  report.packages = {{"a", "1", PackageStatus::Failed, 0, "命令 [echo \"x\"] 执行失败", "\x1b[31mred\\\t\x7f\xff中\n"}};
  const std::string json = reportJson(report);
  EXPECT_NE(json.find(R"("error": "命令 [echo \"x\"] 执行失败")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("output_tail": "\u001b[31mred\\\t\u007f\ufffd中\n")"), std::string::npos) << json;
}

std::string numberedLines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

struct TailCase {
  std::string name;
  std::string output;
  std::string tail;
};

class OutputTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(OutputTailTest, KeepsTheLastLinesWithinTheByteLimit) {
  EXPECT_EQ(outputTail(GetParam().output), GetParam().tail);
}

// 2000 three-byte characters make 6000 bytes. Cutting 4096 from the end starts at byte 1904, which
// is two bytes into a character, so the tail starts at byte 1905 and keeps 4095 bytes.
const std::string chinese2000 = [] {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "中";  // 3 bytes each, 6000 bytes
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTailTest,
    testing::Values(TailCase{"Empty", "", ""}, TailCase{"ShortKeptWhole", "a\nb", "a\nb"},
                    TailCase{"TwentyLinesKeptWhole", numberedLines(1, 20), numberedLines(1, 20)},
                    TailCase{"LastTwentyOfTwentyFive", numberedLines(1, 25), numberedLines(6, 25)},
                    TailCase{"WithoutFinalBreak", numberedLines(1, 24) + "last", numberedLines(6, 24) + "last"},
                    // 4096 bytes from the end fall inside a character: the tail starts on the next one.
                    TailCase{"LongLineCutOnACharacter", chinese2000, chinese2000.substr(6000 - 4095)}),
    [](const testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// An existing report is replaced, the new file gets 0644 under umask 022, and only report.json is
// left in the directory.
TEST(WriteReport, WritesTheDocumentAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir / "report.json";
  test::writeFile(path, "old report");
  const mode_t mask = ::umask(022);
  auto written = writeReport(path, sampleReport());
  ::umask(mask);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(test::readFile(path), reportJson(sampleReport()));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto entries = base::readDir(dir.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "report.json");
}

// A missing parent directory is not created: the error names the path and "No such file or
// directory".
TEST(WriteReport, FailsWithThePathAndTheReason) {
  test::TempDir dir;
  const std::string path = dir / "missing/report.json";
  auto written = writeReport(path, sampleReport());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "无法写入安装报告 " + path + ": No such file or directory");
}

}  // namespace
}  // namespace tolvik::installer
