/*
 * Tests the file helpers of base: how forEachLine splits lines, readFile and openRegularFile on
 * files, folders, links, FIFOs and devices, Directory reaching paths as the plain functions would,
 * readDir's order and kinds, and statOK. linesOf runs forEachLine over a temporary file.
 * expectReachedAsPlain holds a Directory's answers for one path against readFile and statOK, so
 * the Directory tests share one comparison.
 */
#include "base/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path.h"
#include "support/harness.h"

namespace tolvik::base {
namespace {

std::vector<std::string> linesOf(const std::string& content) {
  test::TempDir dir;
  test::writeFile(dir / "file", content);
  // On an open failure the test is marked failed and an empty list is returned, so the caller's
  // comparison also fails against any non-empty expectation.
  auto file = openRegularFile(dir / "file");
  EXPECT_TRUE(file) << file.error().message();
  if (!file) return {};
  std::vector<std::string> lines;
  forEachLine(*file, [&](std::string_view line) { lines.emplace_back(line); });
  // openRegularFile gives back a FILE*, which the caller must close.
  std::fclose(*file);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ForEachLine, SplitsAtLineFeeds) {
  // An empty file gives no lines, while "\n\n" gives two empty ones. A final line without a line
  // feed is still delivered, and a single "\r" is dropped only right before a line feed or at the
  // end of the file.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},                // last line without a line feed
      {"a\r\nb\r\n", {"a", "b"}},          // CRLF
      {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},  // only the "\r" just before "\n" goes
      {"last\r", {"last"}},
      {"\n\n", {"", ""}},
      {"x\n\ny", {"x", "", "y"}},
      {"中文=值\n", {"中文=值"}},
  };
  for (const auto& [content, lines] : cases) EXPECT_EQ(linesOf(content), lines) << testing::PrintToString(content);
}

TEST(ForEachLine, TooLongALineEndsTheReading) {
  // A line of exactly maxLineLength bytes is delivered; one byte more ends the reading there, so
  // neither that line nor any later one is seen.
  const std::string longest(maxLineLength, 'x');
  const std::string tooLong(maxLineLength + 1, 'y');
  EXPECT_EQ(linesOf("a\n" + longest + "\nb\n"), (Lines{"a", longest, "b"}));
  EXPECT_EQ(linesOf("a\n" + tooLong + "\nb\n"), (Lines{"a"}));
  EXPECT_EQ(linesOf("a\n" + longest), (Lines{"a", longest}));
  EXPECT_EQ(linesOf("a\n" + tooLong), (Lines{"a"}));
  // The "\r" of a CRLF line counts toward the length.
  EXPECT_EQ(linesOf("a\n" + longest + "\r\nb\n"), (Lines{"a"}));
  // Lines that cross the reading buffer are whole.
  const std::string filler(65530, 'f');
  EXPECT_EQ(linesOf(filler + "\n" + longest + "\nend"), (Lines{filler, longest, "end"}));
}

TEST(ReadFile, ReadsRegularFilesOnly) {
  test::TempDir dir;
  // The content is far larger than one small read, so this checks that readFile returns every byte
  // and not just one buffer's worth.
  std::string content = "key=value\n" + std::string(200000, 'z');
  test::writeFile(dir / "file", content);
  EXPECT_EQ(readFile(dir / "file").value(), content);

  test::makeDirs(dir / "sub");
  // A folder opens but cannot be read, so its message starts with "read", while a missing file
  // already fails at "open".
  EXPECT_EQ(readFile(dir / "sub").error().message(), "read " + dir / "sub" + ": Is a directory");
  EXPECT_EQ(readFile(dir / "missing").error().message(), "open " + dir / "missing" + ": No such file or directory");
  EXPECT_EQ(openRegularFile(dir / "missing").error().message(),
            "open " + dir / "missing" + ": No such file or directory");

  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  EXPECT_EQ(readFile(dir / "link").value(), content);  // links are followed
}

TEST(ReadFile, ReadsAFileThatReportsNoSizeToItsEnd) {
  // Files of /proc report a size of 0 and still hold text.
  auto status = readFile("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->starts_with("Name:"));
  EXPECT_TRUE(status->ends_with("\n"));
  EXPECT_GT(status->size(), 100u);
}

TEST(ReadFile, RefusesAFifoWithoutBlocking) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Nothing ever writes to the FIFO: opening it for reading in the usual way would wait forever.
  EXPECT_EQ(readFile(dir / "fifo").error().message(), "open " + dir / "fifo" + ": not a regular file");
  EXPECT_FALSE(openRegularFile(dir / "fifo"));
  // /dev/null is a character device, and it is refused just like the FIFO.
  EXPECT_FALSE(readFile("/dev/null"));
}

// `path` read and looked at through `via` gives what the plain functions
// give for `whole`: the same bytes or the same message, the same status.
void expectReachedAsPlain(const Directory& via, const std::string& path, const std::string& whole) {
  SCOPED_TRACE(path);
  // Both the outcome and the message must agree, so for these paths a Directory is
  // indistinguishable from the plain functions.
  auto plain = readFile(whole);
  auto through = via.readFile(path);
  ASSERT_EQ(plain.has_value(), through.has_value());
  if (plain) {
    EXPECT_EQ(*plain, *through);
  } else {
    EXPECT_EQ(plain.error().message(), through.error().message());
  }
  EXPECT_EQ(statOK(whole), via.statOK(path));
}

// A Directory gives what the plain functions give, for paths under it and
// elsewhere: the same bytes, the same refusals, the same messages.
TEST(Directory, ReachesEveryPathAsThePlainFunctionsDo) {
  test::TempDir dir;
  const std::string held = dir / "os";
  test::writeFile(held + "/pkg/package.yaml", "name: a\n");
  test::writeFile(dir / "os2/pkg/package.yaml", "name: sibling\n");  // its name starts like the held one's
  test::writeFile(dir / "outside", "name: out\n");
  test::makeDirs(held + "/sub");
  ASSERT_EQ(mkfifo((held + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("../outside", (held + "/link").c_str()), 0);
  auto opened = Directory::Open(held);
  ASSERT_TRUE(opened);
  const Directory none;
  const std::vector<std::string> paths = {
      held + "/pkg/package.yaml",   held + "/missing", held + "/sub", held + "/fifo", held + "/link",
      dir / "os2/pkg/package.yaml", dir / "outside",   held,          held + "/",     held + std::string("/pkg\0x", 6)};
  // A default-constructed Directory must give the same answers as one opened on the folder, for
  // every path.
  for (const Directory* via : {static_cast<const Directory*>(&*opened), &none}) {
    for (const std::string& path : paths) expectReachedAsPlain(*via, path, path);
  }
}

// A relative path is taken from the held directory, whatever the working
// directory, and a message names it joined onto the directory's path.
TEST(Directory, ReachesRelativePathsFromItself) {
  test::TempDir dir;
  const std::string held = dir / "os";
  test::writeFile(held + "/pkg/package.yaml", "name: a\n");
  test::makeDirs(held + "/sub");
  ASSERT_EQ(symlink("nowhere", (held + "/dangling").c_str()), 0);
  auto opened = Directory::Open(held);
  ASSERT_TRUE(opened);
  // The working directory is moved so that a relative path resolved from it, rather than from the
  // held folder, would give different results.
  test::WorkingDir elsewhere(dir / "os/sub");
  for (const std::string relative : {"pkg/package.yaml", "missing", "sub", "dangling", "pkg/../pkg/package.yaml"}) {
    expectReachedAsPlain(*opened, relative, held + "/" + relative);
    EXPECT_EQ(opened->absolute(relative).value(), cleanPath(held + "/" + relative));
  }
  // holds is true for a dangling link even though statOK of it is false, and false for a name that
  // is not there.
  EXPECT_TRUE(opened->holds("dangling"));
  EXPECT_FALSE(opened->holds("missing"));
  auto listed = opened->list();
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const DirEntry& entry : *listed) names.push_back(entry.name + (entry.isDir ? "/" : ""));
  // list marks only real folders with isDir; the dangling link is not one.
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "pkg/", "sub/"}));
}

TEST(Directory, OpeningWhatIsNoDirectoryFails) {
  test::TempDir dir;
  test::writeFile(dir / "file", "");
  // Both failures come from opening, and each is named with the path as given.
  EXPECT_EQ(Directory::Open(dir / "file").error().message(), "open " + dir / "file" + ": Not a directory");
  EXPECT_EQ(Directory::Open(dir / "missing").error().message(),
            "open " + dir / "missing" + ": No such file or directory");
}

TEST(ReadDir, SortsByBytesAndTakesKindsWithoutFollowingLinks) {
  test::TempDir dir;
  for (const char* name : {"b", "B", "a", "中", "_x", "a.yaml", "\xff"}) test::writeFile(dir / name, "");
  test::makeDirs(dir / "sub");
  ASSERT_EQ(symlink("sub", (dir / "link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);

  auto entries = readDir(dir.path());
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::string> names;
  std::vector<std::string> dirs;
  for (const auto& entry : *entries) {
    names.push_back(entry.name);
    if (entry.isDir) dirs.push_back(entry.name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"B", "_x", "a", "a.yaml", "b", "dangling", "link-to-dir", "sub", "中", "\xff"}));
  EXPECT_EQ(dirs, std::vector<std::string>{"sub"});
}

TEST(ReadDir, FailsOnWhatIsNoDirectory) {
  test::TempDir dir;
  test::writeFile(dir / "file", "");
  EXPECT_EQ(readDir(dir / "missing").error().message(), "open " + dir / "missing" + ": No such file or directory");
  EXPECT_EQ(readDir(dir / "file").error().message(), "open " + dir / "file" + ": Not a directory");
  test::makeDirs(dir / "empty");
  // An empty folder gives an empty list, not an error.
  EXPECT_TRUE(readDir(dir / "empty").value().empty());
}

TEST(StatOK, FollowsLinks) {
  test::TempDir dir;
  test::writeFile(dir / "file", "");
  ASSERT_EQ(symlink("file", (dir / "good").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  EXPECT_TRUE(statOK(dir / "file"));
  EXPECT_TRUE(statOK(dir / "good"));
  EXPECT_TRUE(statOK(dir.path()));
  // statOK follows links, so a dangling link counts as false, the same as a missing path.
  EXPECT_FALSE(statOK(dir / "dangling"));
  EXPECT_FALSE(statOK(dir / "missing"));
}

}  // namespace
}  // namespace tolvik::base
