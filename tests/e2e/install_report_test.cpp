// install --report FILE end to end: the report beside an unchanged console
// run, after failures and after an error before any package ran.
#include <gtest/gtest.h>

#include "install_fixture.h"

namespace tolvik::test {
namespace {

class InstallReport : public InstallFixture {
 protected:
  std::string reportPath() const { return scratch / "report.json"; }
  std::string report() const { return readFile(reportPath()); }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(InstallReport, LeavesTheConsoleAsItIsAndRecordsEveryPackage) {
  addPackage("lib", "name: lib\nversion: 2.1\n", "echo preparing lib\necho disk full >&2\nexit 3\n");
  addPackage("app", "name: app\nversion: 1.0\ndependencies: [lib]\n");
  RunOutput plain = install({"app"});
  RunOutput reported = install({"app", "--report", reportPath()});
  EXPECT_EQ(withoutDurations(reported.out), withoutDurations(plain.out));
  EXPECT_EQ(reported.err, plain.err);
  EXPECT_EQ(reported.status, 1);

  const std::string json = report();
  EXPECT_TRUE(has(json, "  \"format\": 1,\n  \"tolvik_version\": \"" TOLVIK_VERSION "\",\n")) << json;
  EXPECT_TRUE(has(json, "\"id\": \"ubuntu-22.04\"")) << json;
  EXPECT_TRUE(has(json, "\"os_dir\": \"" + root.path() + "/ubuntu-22.04\"")) << json;
  EXPECT_TRUE(has(json, "\"packages\": [\"app\"],\n    \"all\": false,")) << json;
  EXPECT_TRUE(has(json, "\"name\": \"lib\",\n      \"version\": \"2.1\",\n      \"status\": \"failed\",")) << json;
  EXPECT_TRUE(has(json, "\"error\": \"exit status 3\",\n      \"output_tail\": \"preparing lib\\ndisk full\\n\""))
      << json;
  EXPECT_TRUE(has(json, "\"name\": \"app\",\n      \"version\": \"1.0\",\n      \"status\": \"installed\",")) << json;
  EXPECT_TRUE(has(json, "\"error\": \"1 个软件包安装失败\",\n  \"exit_status\": 1\n}\n")) << json;
}

TEST_F(InstallReport, IsWrittenWhenTheRunFailsBeforeAnyPackage) {
  RunOutput result = install({"missing", "--report", reportPath()});
  EXPECT_EQ(result.status, 1);
  const std::string json = report();
  EXPECT_TRUE(has(json, "\"packages\": [],")) << json;
  EXPECT_TRUE(has(json, "\"exit_status\": 1")) << json;
}

TEST_F(InstallReport, AnUnwritableReportFailsASuccessfulRun) {
  addPackage("app", "name: app\n");
  const std::string path = scratch / "no-such-dir/report.json";
  RunOutput result = install({"app", "--report", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, errorReport("无法写入安装报告 " + path + ": No such file or directory"));
}

}  // namespace
}  // namespace tolvik::test
