#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "support/harness.h"

namespace tolvik::base {
namespace {

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  auto entries = readDir(dir);
  EXPECT_TRUE(entries) << entries.error().message();
  if (entries) {
    for (const auto& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

// The new bytes arrive under a new inode renamed onto the name: a second
// link to the old file still holds the old bytes, so no reader of the name
// saw the file half written. Nothing else is left in the directory.
TEST(ReplaceFile, RenamesANewFileOntoTheNameAndLeavesNothingBeside) {
  test::TempDir dir;
  const std::string path = dir / "state";
  test::writeFile(path, "old bytes");
  ASSERT_EQ(::link(path.c_str(), (dir / "kept").c_str()), 0);
  const mode_t mask = ::umask(027);
  auto replaced = replaceFile(path, "new bytes\n");
  ::umask(mask);

  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(test::readFile(path), "new bytes\n");
  EXPECT_EQ(test::readFile(dir / "kept"), "old bytes");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // as a newly created file, not mkostemp's 0600
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"kept", "state"}));
}

TEST(ReplaceFile, CreatesAFileThatDidNotExist) {
  test::TempDir dir;
  auto replaced = replaceFile(dir / "new", "");
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(test::readFile(dir / "new"), "");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new"});
}

// The temporary file is made beside the target: where it cannot be made,
// or cannot be renamed onto the target, the errno says why and nothing is left.
TEST(ReplaceFile, FailsWithTheErrnoAndLeavesNothing) {
  test::TempDir dir;
  auto missing = replaceFile(dir / "absent/file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);

  ASSERT_EQ(::mkdir((dir / "a-directory").c_str(), 0755), 0);
  auto ontoDirectory = replaceFile(dir / "a-directory", "x");
  ASSERT_FALSE(ontoDirectory);
  EXPECT_EQ(ontoDirectory.error(), EISDIR);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a-directory"});
}

}  // namespace
}  // namespace tolvik::base
