/*
 * Tests the lexical path helpers (cleanPath, parentDir, isBelow, joinPath, absPath) against tables
 * of inputs and expected results, with the input streamed into each failure message. Cleaning
 * never consults the file system. A ".." cancels the element before it, stays at the front of a
 * relative path, and is dropped at the root. absPath is checked from inside a temporary directory,
 * and the test then returns to the directory it started in.
 */
#include "base/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/harness.h"

namespace tolvik::base {
namespace {

TEST(Path, CleansLexically) {
  // Trace of "../../a/../b": the two leading ".." have nothing to cancel and stay, then "a/.."
  // cancels, giving "../../b". In "/a/b/../../..", the third ".." would climb above the root and
  // is discarded. Names such as "..." or "..a" are ordinary elements.
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a/b/../../..", "/"},
      {"/a/./b/../c/", "/a/c"},
      {"a/.../b", "a/.../b"},
      {"..a/b..", "..a/b.."},
      {"/中文/./包", "/中文/包"},
  };
  for (const auto& [input, clean] : cases) EXPECT_EQ(cleanPath(input), clean) << input;
}

TEST(ParentDir, IsAllBeforeTheLastSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/var/log/tolvik/history.log", "/var/log/tolvik"}, {"/report.json", "/"}, {"report.json", "."},
      {"out/report.json", "out"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(parentDir(path), parent) << path;
}

TEST(IsBelow, OnlyWhatLiesInsideTheDirectory) {
  struct Case {
    const char* path;
    const char* dir;
    bool below;
  };
  // Containment is decided by whole elements. "/a/bc" shares a text prefix with "/a/b" but is not
  // inside it. A directory is not below itself, even when written with a trailing slash as in
  // "/a/b/".
  const Case cases[] = {
      {"/a/b/c", "/a/b", true}, {"/a/b/c/d", "/a/b", true}, {"/a/b", "/a/b", false}, {"/a/bc", "/a/b", false},
      {"/a/b/", "/a/b", false}, {"/a", "/a/b", false},      {"rel/x", "rel", true},  {"/x", "/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isBelow(c.path, c.dir), c.below) << c.path << " in " << c.dir;
}

TEST(Path, JoinsAndCleans) {
  struct JoinCase {
    std::string a, b, joined;
  };
  // The case "packages/" + "/vim/" shows that a second argument starting with a slash is still
  // appended as an element, not treated as a new root. Every joined result is then cleaned, so "a"
  // + "../../x" becomes "../x".
  const JoinCase cases[] = {
      {"/media/usb/packages", "ubuntu-22.04", "/media/usb/packages/ubuntu-22.04"},
      {"packages/", "/vim/", "packages/vim"},
      {"", "vim", "vim"},  // a leading empty element is skipped
      {"", "/abs", "/abs"},
      {"a", "", "a"},
      {"", "", "."},
      {"/", "..", "/"},
      {"a/b", "../c", "a/c"},
      {"a", "../../x", "../x"},
      {".", "install.sh", "install.sh"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(Path, MakesAbsolute) {
  test::TempDir dir;
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char real[4096];
  // The expected prefix comes from getcwd after chdir, not from dir.path(). The two can differ
  // when the temporary path passes through a symbolic link.
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  const std::string cwd = real;

  EXPECT_EQ(absPath("packages").value(), cwd + "/packages");
  EXPECT_EQ(absPath("./a/../b/").value(), cwd + "/b");
  EXPECT_EQ(absPath("").value(), cwd);
  // Only relative input is resolved and cleaned. An absolute path keeps its "." element and
  // trailing slash.
  EXPECT_EQ(absPath("/x/./y/").value(), "/x/./y/");  // absolute paths are used unchanged

  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
}  // namespace tolvik::base
