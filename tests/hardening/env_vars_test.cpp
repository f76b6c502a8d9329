// env_vars entries that cannot become a valid environment entry: a NUL in a
// name or value (C strings would silently cut it), an empty name, a name with
// "=" (which would set a different variable). The package fails with a clear
// message before anything of it runs; the batch goes on.
#include <gtest/gtest.h>

#include <filesystem>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

struct BadEnv {
  const char* label;
  std::string manifest;  // of the package "bad", which also has a pre-install command
  std::string error;     // its failure
};

void PrintTo(const BadEnv& c, std::ostream* os) { *os << c.label; }

const std::string nulError = "exec: environment variable contains NUL";
const std::string preNulError = "前置命令失败: 命令 [touch pre-ran] 执行失败: " + nulError;

class BadEnvVars : public testing::TestWithParam<BadEnv> {};

TEST_P(BadEnvVars, FailThatPackageOnlyAndNothingOfItRuns) {
  PackagesRoot root;
  root.addPackage("bad", GetParam().manifest, "touch script-ran\n");
  root.addPackage("good", "env_vars: {FINE: \"yes\"}\n", "test \"$FINE\" = yes\n");

  const RunOutput result = tolvikOn(root, {"install", "bad", "good"});

  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader({"bad", "good"}) +
                                              installFailure(1, 2, "bad", GetParam().error) +
                                              installSuccess(2, 2, "good") + summary(1, {"bad: " + GetParam().error}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(root.folder("bad") + "/pre-ran"));
  EXPECT_FALSE(std::filesystem::exists(root.folder("bad") + "/script-ran"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadEnvVars,
    testing::Values(
        // Without commands the script's start is what fails.
        BadEnv{"nul_in_value", "env_vars:\n  BAD: \"a\\0b\"\n", nulError},
        BadEnv{"nul_in_name", "env_vars:\n  \"B\\0AD\": x\n", nulError},
        BadEnv{"nul_before_pre_install", "pre_install: [touch pre-ran]\nenv_vars: {BAD: \"\\0\"}\n", preNulError},
        // Names that no environment entry can carry fail before the first step.
        BadEnv{"empty_name", "pre_install: [touch pre-ran]\nenv_vars: {\"\": x}\n", "env_vars 中的变量名无效: \"\""},
        BadEnv{"name_with_equals", "pre_install: [touch pre-ran]\nenv_vars: {\"PATH=/tmp/evil:\": x}\n",
               "env_vars 中的变量名无效: \"PATH=/tmp/evil:\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BadEnvVarsDryRun, InvalidNameFailsAlsoInDryRunWithoutListingSteps) {
  PackagesRoot root;
  root.addPackage("bad", "pre_install: [touch pre-ran]\nenv_vars: {\"A=B\": x}\n");

  const RunOutput result = tolvikOn(root, {"install", "--dry-run", "bad"});

  const std::string error = "env_vars 中的变量名无效: \"A=B\"";
  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n" + installHeader({"bad"}) +
                installFailure(1, 1, "bad", error) + summary(0, {"bad: " + error}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace tolvik::test
