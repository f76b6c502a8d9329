// Standard output that goes away: a reader that stops early ends tolvik the
// usual broken-pipe way and nothing else; a full disk is a failure that is
// reported and ends with status 1.
#include <fstream>
#include <gtest/gtest.h>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

// Runs `pipeline` under bash, with TOLVIK standing for the binary and its
// root options; stdout is what the pipeline prints, then the status of
// tolvik itself on a line of its own.
RunOutput shell(const PackagesRoot& root, const std::string& pipeline) {
  const std::string tolvik = "timeout -s KILL 60 '" + tolvikBinary() + "'";
  const std::string options = " -p '" + root.path() + "' --os " + osID;
  return run("/bin/bash", {"-c", "TOLVIK() { " + tolvik + " \"$@\"" + options + "; }\n" + pipeline});
}

// Enough packages that the table is far larger than a pipe's buffer.
void fill(const PackagesRoot& root) {
  for (int i = 0; i < 3000; ++i) root.addPackage("pkg" + std::to_string(10000 + i), "description: filler\n");
}

TEST(ClosedOutput, HeadEndsTheListWithABrokenPipeAndNoOtherNoise) {
  PackagesRoot root;
  fill(root);

  const RunOutput result = shell(root, "TOLVIK list | head -n 2; echo \"status=${PIPESTATUS[0]}\"");

  // 141 is death by SIGPIPE, the usual end of a writer whose reader has gone.
  EXPECT_EQ(result.out, "\n📦 可用软件包 [" + osID + "]\nstatus=141\n");
  EXPECT_EQ(result.err, "");
}

TEST(ClosedOutput, ReaderThatNeverReadsEndsTheListTheSameWay) {
  PackagesRoot root;
  fill(root);

  const RunOutput result = shell(root, "TOLVIK list | true; echo \"status=${PIPESTATUS[0]}\"");

  EXPECT_EQ(result.out, "status=141\n");
  EXPECT_EQ(result.err, "");
}

TEST(ClosedOutput, ReaderThatGoesAwayDoesNotCutAnInstallShort) {
  PackagesRoot root;
  // The reader takes one byte and closes the pipe before the first script
  // ends; the second script runs after tolvik's next write has failed.
  root.addPackage("a-first", "", "while [ ! -e '" + root.path() + "/gone' ]; do sleep 0.1; done\n");
  root.addPackage("b-second", "", "touch '" + root.path() + "/b-ran'\n");

  const RunOutput result = shell(root, "TOLVIK install a-first b-second | { head -c 1 > /dev/null; exec 0<&-; touch '" +
                                           root.path() + "/gone'; }; echo \"status=${PIPESTATUS[0]}\"");

  EXPECT_EQ(result.out, "status=1\n");
  EXPECT_EQ(result.err, errorReport("write /dev/stdout: Broken pipe"));
  EXPECT_EQ(readFile(root.path() + "/b-ran"), "");
  EXPECT_TRUE(std::ifstream(root.path() + "/b-ran").good());
}

// The reader is gone before tolvik starts, so its very first write fails.
TEST(ClosedOutput, AReaderGoneBeforeTheFirstLineIsAWriteErrorOfTheInstall) {
  PackagesRoot root;
  const std::string gone = "'" + root.path() + "/gone'";

  const RunOutput result = shell(root, "{ while [ ! -e " + gone +
                                           " ]; do sleep 0.05; done; TOLVIK install nosuch; echo \"status=$?\" >&2; } "
                                           "| { exec 0<&-; touch " +
                                           gone + "; }");

  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, errorReport("软件包 [nosuch] 不存在") + "status=1\n");
}

struct FullDiskCase {
  const char* label;
  std::vector<std::string> args;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.label; }

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, IsAWriteErrorWithStatusOne) {
  PackagesRoot root;
  root.addPackage("vim", "version: \"9.0\"\n");
  std::string args;
  for (const std::string& arg : GetParam().args) args += " " + arg;

  const RunOutput result = shell(root, "TOLVIK" + args + " > /dev/full; echo \"status=$?\"");

  EXPECT_EQ(result.out, "status=1\n");
  EXPECT_EQ(result.err, errorReport("write /dev/stdout: No space left on device"));
}

INSTANTIATE_TEST_SUITE_P(Commands, FullDisk,
                         testing::Values(FullDiskCase{"list", {"list"}}, FullDiskCase{"info", {"info", "vim"}},
                                         FullDiskCase{"detect", {"detect"}},
                                         FullDiskCase{"install", {"install", "vim"}}, FullDiskCase{"help", {"--help"}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvik::test
