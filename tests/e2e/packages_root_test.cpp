// The packages root end to end: a root that cannot be read is an error for
// every command that reads it, and OS directories qualified by architecture.
#include "list_fixture.h"

namespace tolvik::test {
namespace {

const std::string systemLine = "\n🔍 当前系统: Ubuntu (ubuntu-22.04)\n\n";

struct RootCase {
  const char* title;
  std::vector<std::string> args;
  std::string out;
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.title; }

// Each command that loads the registry, run in a directory without ./packages.
const RootCase rootCases[] = {
    {"list", {"list"}, ""},
    {"info", {"info", "vim"}, ""},
    {"install", {"install", "vim"}, systemLine},
    {"install_all", {"install", "--all"}, systemLine},
    {"install_without_names", {"install"}, systemLine},
};

class UnreadableRoot : public testing::TestWithParam<RootCase> {
 protected:
  RunOutput runIn(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--os", "ubuntu-22.04"});
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions options;
    options.dir = dir.path();
    return tolvik(args, options);
  }
  TempDir dir;
};

TEST_P(UnreadableRoot, DefaultRootMissingFails) {
  RunOutput r = runIn({});
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err,
            errorReport("加载软件包注册表失败: 无法读取软件包根目录: open ./packages: No such file or directory"));
  EXPECT_EQ(r.status, 1);
}

TEST_P(UnreadableRoot, MistypedRootFailsNamingItAsTyped) {
  RunOutput r = runIn({"-p", "media/usbb//packages"});
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(
      r.err,
      errorReport("加载软件包注册表失败: 无法读取软件包根目录: open media/usbb//packages: No such file or directory"));
  EXPECT_EQ(r.status, 1);
}

TEST_P(UnreadableRoot, FileAsRootFails) {
  writeFile(dir / "packages", "not a directory\n");
  RunOutput r = runIn({});
  EXPECT_EQ(r.err, errorReport("加载软件包注册表失败: 无法读取软件包根目录: open ./packages: Not a directory"));
  EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, UnreadableRoot, testing::ValuesIn(rootCases),
                         [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.title); });

// One medium for two architectures: each directory holds a package named after it.
class TwoArchitectures : public ReportFixture {
 protected:
  void SetUp() override {
    for (const char* dir : {"kylin-v10", "kylin-v10-amd64", "kylin-v10-arm64"}) {
      writeFile(root / (std::string(dir) + "/from-" + dir + "/package.yaml"), "");
    }
  }
  // The one package name `list --os OS` shows.
  std::string listed(const std::string& os) const {
    RunOutput r = tolvik({"list", "-p", root.path(), "--os", os});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string marker = "\n  from-";
    const std::size_t at = r.out.find(marker);
    if (at == std::string::npos) return r.out;
    return r.out.substr(at + 3, r.out.find(' ', at + 3) - at - 3);
  }
};

TEST_F(TwoArchitectures, MachinesArchitectureWinsOverUnqualified) {
  if (hostBuildArch().empty()) GTEST_SKIP() << "built for neither amd64 nor arm64";
  EXPECT_EQ(listed("kylin-v10"), "from-kylin-v10-" + hostBuildArch());
  EXPECT_EQ(listed("KYLIN-V10-SP1"), "from-kylin-v10-" + hostBuildArch());
}

TEST_F(TwoArchitectures, OSValueMayNameTheArchitecture) {
  EXPECT_EQ(listed("kylin-v10-arm64"), "from-kylin-v10-arm64");
  EXPECT_EQ(listed("kylin-v10-x86_64"), "from-kylin-v10-amd64");
  EXPECT_EQ(listed("kylin-v10-aarch64"), "from-kylin-v10-arm64");
}

}  // namespace
}  // namespace tolvik::test
