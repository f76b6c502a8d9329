// check and the commands that load a packages root tell the same story of
// it. One root with the cases where they could part (two folders giving one
// name, broken manifests, a helper folder, a missing dependency, a dependency
// on a broken folder, a cycle); what check reports of each is taken from its
// output and held against what list, info and install --dry-run do.
#include <regex>
#include <sstream>

#include "list_fixture.h"

namespace tolvik::test {
namespace {

// One line of check's report: its level, the package folder it is in, its message.
struct Reported {
  std::string level;
  std::string folder;
  std::string message;
};

class CheckAgrees : public ReportFixture {
 protected:
  void SetUp() override {
    addPackage("app", "dependencies: [nosuch]\n");
    addPackage("badshape", "tags: web\n");
    addPackage("broken", "name: [broken\n");
    writeFile(root / "ubuntu-22.04/common/lib.sh", "helper() { :; }\n");
    addPackage("ok", "");
    addPackage("redis-a", "name: redis\nversion: from-redis-a\n");
    addPackage("redis-b", "name: Redis\nversion: from-redis-b\n");
    addPackage("web", "dependencies: [broken]\n");
    addPackage("x", "dependencies: [y]\n");
    addPackage("y", "dependencies: [x]\n");
    RunOutput r = report({"check"});
    ASSERT_EQ(r.status, 1) << r.err;
    reported = parse(r.out);
  }

  std::string osDir() const { return root / "ubuntu-22.04"; }

  // "LEVEL PATH[:LINE[:COL]]: MESSAGE" lines whose path lies in a package folder.
  std::vector<Reported> parse(const std::string& out) const {
    static const std::regex line(R"(^(ERROR|WARNING) (\S+?)(?::\d+){0,2}: (.*)$)");
    std::vector<Reported> found;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      if (!std::regex_match(text, m, line) || !m[2].str().starts_with(osDir() + "/")) continue;
      const std::string inside = m[2].str().substr(osDir().size() + 1);
      found.push_back({m[1], inside.substr(0, inside.find('/')), m[3]});
    }
    return found;
  }

  // The groups of `pattern` in the one message check reported that matches it.
  std::smatch only(const std::string& pattern) const {
    const std::regex wanted(pattern);
    std::smatch match;
    int count = 0;
    for (const Reported& line : reported) {
      std::smatch m;
      if (std::regex_search(line.message, m, wanted)) match = m, ++count;
    }
    EXPECT_EQ(count, 1) << pattern;
    return match;
  }

  std::vector<Reported> in(const std::string& folder) const {
    std::vector<Reported> lines;
    for (const Reported& line : reported) {
      if (line.folder == folder) lines.push_back(line);
    }
    return lines;
  }

  RunOutput dryRun(const std::string& name) const { return report({"install", "--dry-run", name}); }

  // What every command that loads this root says first: broken and badshape are skipped.
  const std::string skipped = skippedNotice(2);

  std::vector<Reported> reported;
};

TEST_F(CheckAgrees, TheFolderThatWinsANameIsTheOneListAndInfoShow) {
  const std::smatch hidden = only(R"(软件包名 \[redis\] 也由文件夹 (\S+) 给出)");
  ASSERT_FALSE(hidden.empty());
  const std::string winner = hidden[1];
  ASSERT_TRUE(winner.starts_with(osDir() + "/")) << winner;
  const std::string shown = "from-" + winner.substr(osDir().size() + 1);
  EXPECT_EQ(in("redis-a").size(), 1u);
  EXPECT_TRUE(in(winner.substr(osDir().size() + 1)).empty());
  RunOutput info = report({"info", "redis"});
  EXPECT_NE(info.out.find("  版本:       " + shown + "\n"), std::string::npos) << info.out;
  RunOutput list = report({"list"});
  EXPECT_NE(list.out.find(shown), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("from-redis"), list.out.rfind("from-redis")) << "one redis only";
}

// What check calls a manifest that gives no package is what list skips and
// info refuses; a helper folder without any manifest is neither.
TEST_F(CheckAgrees, FoldersCheckFindsUnusableAreTheOnesListSkips) {
  struct Case {
    std::string folder;
    std::string level;
    std::string message;
  };
  const Case cases[] = {
      {"badshape", "ERROR", "tags 应为列表"},
      {"broken", "ERROR", "YAML 语法错误: did not find expected ',' or ']'"},
      {"common", "WARNING", "没有 package.yaml 或 package.yml，这个文件夹不会作为软件包加载"},
  };
  int withManifest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::vector<Reported> lines = in(c.folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_EQ(lines[0].message, c.message);
    if (c.level != "ERROR") continue;
    ++withManifest;
    RunOutput info = report({"info", c.folder});
    EXPECT_NE(info.err.find("软件包 [" + c.folder + "] 的清单无法使用 (" + osDir() + "/" + c.folder + "): "),
              std::string::npos)
        << info.err;
    EXPECT_EQ(info.status, 1);
  }
  EXPECT_EQ(report({"list"}).err, skippedNotice(withManifest));
  EXPECT_EQ(skippedNotice(withManifest), skipped);
}

TEST_F(CheckAgrees, TheDependenciesCheckFindsMissingAreTheOnesInstallRefuses) {
  const std::smatch missing = only(R"(依赖 \[(.+)\] 不是这个系统目录中的软件包)");
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(in("app").size(), 1u);
  RunOutput app = dryRun("app");
  EXPECT_EQ(app.err, skipped + errorReport("软件包 [" + missing[1].str() + "] 不存在"));
  EXPECT_EQ(app.status, 1);

  const std::smatch broken = only(R"(依赖 \[(.+)\] 的文件夹 (\S+) 没有可用的清单)");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(in("web").size(), 1u);
  RunOutput web = dryRun("web");
  EXPECT_NE(web.err.find("软件包 [" + broken[1].str() + "] 的清单无法使用 (" + broken[2].str() + "): "),
            std::string::npos)
      << web.err;
  EXPECT_EQ(web.status, 1);
}

TEST_F(CheckAgrees, TheCycleCheckReportsIsTheOneInstallRefuses) {
  const std::smatch cycle = only(R"(循环依赖: (.+))");
  ASSERT_FALSE(cycle.empty());
  const std::string text = cycle[1];
  std::vector<std::string> names;
  for (std::size_t from = 0, to; from <= text.size(); from = to + std::string(" → ").size()) {
    to = std::min(text.find(" → ", from), text.size());
    names.push_back(text.substr(from, to - from));
  }
  ASSERT_GE(names.size(), 2u) << text;
  EXPECT_EQ(names.front(), names.back()) << text;
  names.pop_back();
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  for (const std::string& name : names) {
    RunOutput r = dryRun(name);
    EXPECT_EQ(r.err, skipped + errorReport("检测到循环依赖: " + name));
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(CheckAgrees, APackageCheckFindsCleanInstalls) {
  EXPECT_TRUE(in("ok").empty());
  RunOutput r = dryRun("ok");
  EXPECT_EQ(r.err, skipped);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace tolvik::test
