// A step ended by a signal is a failure named after the signal; the batch goes
// on with the next package and counts the failure.
#include <gtest/gtest.h>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

// One case: `label` names the instance, `manifest` and `script` make the killed package, and
// `error` is the reason expected after "a-killed: ".
struct Killed {
  const char* label;
  std::string manifest;
  std::string script;
  std::string error;
  bool verbose = false;
};

// Makes gtest print only the label when showing a failing parameter.
void PrintTo(const Killed& c, std::ostream* os) { *os << c.label; }

class KilledStep : public testing::TestWithParam<Killed> {};

// The killed package comes first, so its failure must not stop "b-after" from installing; the
// summary counts one success, and the run still exits 1.
TEST_P(KilledStep, IsReportedAndTheBatchGoesOn) {
  PackagesRoot root;
  root.addPackage("a-killed", GetParam().manifest, GetParam().script);
  root.addPackage("b-after", "", "exit 0\n");
  std::vector<std::string> args = {"install", "a-killed", "b-after"};
  // The expected output is the same with -v, so verbose mode must add nothing for a step ended by
  // a signal.
  if (GetParam().verbose) args.push_back("-v");

  const RunOutput result = tolvikOn(root, args);

  EXPECT_EQ(withoutDurations(result.out),
            systemLine() + installHeader({"a-killed", "b-after"}) + installFailure(1, 2, "a-killed", GetParam().error) +
                installSuccess(2, 2, "b-after") + summary(1, {"a-killed: " + GetParam().error}));
  EXPECT_EQ(result.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(result.status, 1);
}

// A signal in the script is reported bare, while one in a pre_install or post_install command is
// wrapped with that command's text; each label becomes the test name.
INSTANTIATE_TEST_SUITE_P(Cases, KilledStep,
                         testing::Values(Killed{"script_killed", "", "kill -KILL $$\n", "signal: killed"},
                                         Killed{"script_killed_verbose", "", "kill -KILL $$\n", "signal: killed", true},
                                         Killed{"script_terminated", "", "kill -TERM $$\n", "signal: terminated"},
                                         Killed{"pre_install_killed", "pre_install: ['kill -KILL $$']\n", "exit 0\n",
                                                "前置命令失败: 命令 [kill -KILL $$] 执行失败: signal: killed"},
                                         Killed{"post_install_hung_up", "post_install: ['kill -HUP $$']\n", "exit 0\n",
                                                "后置命令失败: 命令 [kill -HUP $$] 执行失败: signal: hangup"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvik::test
