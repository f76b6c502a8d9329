/*
 * Tests the key=value parser and the os-release lookup by writing texts into a temporary directory
 * and comparing the maps that come back. parseText writes one text, opens it and hands the open
 * stream to parseKeyValueFile. The fixture gives two candidate paths under one temporary root, and
 * each test creates only the files it needs. The candidate order decides the result: the first
 * path that opens is the one used, even when it is empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "osdetect/keyvalue.h"
#include "osdetect/osrelease.h"
#include "osdetect_support.h"

namespace tolvik::osdetect {
namespace {

using test::TempDir;

// Always writes to the same file name inside dir, so a second call with the same directory
// replaces the first text. EXPECT_NE is used here because ASSERT_ macros only work in functions
// returning void.
KeyValues parseText(const TempDir& dir, const std::string& content) {
  const std::string path = dir / "os-release";
  test::writeFile(path, content);
  std::FILE* file = std::fopen(path.c_str(), "r");
  EXPECT_NE(file, nullptr);
  KeyValues pairs = parseKeyValueFile(file);
  std::fclose(file);
  return pairs;
}

// The whole expected map is compared, so an extra or a missing key fails the case just as a wrong
// value does.
struct KeyValueCase {
  std::string label;
  std::string content;
  KeyValues want;
};

TEST(ParseKeyValueFile, ReadsKeyValueLines) {
  // Example: "A=b=c" splits at the first "=", giving A mapped to "b=c", and quotes at both ends
  // are stripped repeatedly, so "\"'x'\"\"" becomes x.
  const KeyValueCase cases[] = {
      {"plain pairs", "ID=ubuntu\nVERSION_ID=22.04\n", {{"ID", "ubuntu"}, {"VERSION_ID", "22.04"}}},
      {"double quotes", "NAME=\"Ubuntu\"\n", {{"NAME", "Ubuntu"}}},
      {"single quotes", "ID='centos'\n", {{"ID", "centos"}}},
      {"mixed and repeated quotes at the ends", "A=\"'x'\"\"\nB=''\nC=\"\n", {{"A", "x"}, {"B", ""}, {"C", ""}}},
      {"quotes and blanks inside stay",
       "NAME=\" Ubuntu \"\nV=\"a \"b\" c\"\n",
       {{"NAME", " Ubuntu "}, {"V", "a \"b\" c"}}},
      {"blanks around = and the line", "  NAME =  Debian GNU/Linux \t\n", {{"NAME", "Debian GNU/Linux"}}},
      {"Unicode blanks are trimmed", "\u3000ID\u00a0=\u2003kylin\u3000\n", {{"ID", "kylin"}}},
      {"comments skipped, indented or not", "# ID=x\n   # NAME=y\nID=z\n", {{"ID", "z"}}},
      {"a later # belongs to the value", "URL=http://x/#top\n", {{"URL", "http://x/#top"}}},
      {"split at the first =", "A=b=c\n", {{"A", "b=c"}}},
      {"lines without = and blank lines skipped", "garbage\n\n   \nID=debian\n", {{"ID", "debian"}}},
      {"later duplicate wins", "ID=first\nID=second\n", {{"ID", "second"}}},
      {"keys are case sensitive", "id=a\nID=b\n", {{"id", "a"}, {"ID", "b"}}},
      {"empty key is stored", "=value\n", {{"", "value"}}},
      {"no expansion or escapes", "A=$HOME\\n\n", {{"A", "$HOME\\n"}}},
      {"CRLF line ends", "ID=ubuntu\r\nNAME=\"Ubuntu\"\r\n", {{"ID", "ubuntu"}, {"NAME", "Ubuntu"}}},
      {"last line without a line feed", "ID=fedora\nVERSION_ID=38", {{"ID", "fedora"}, {"VERSION_ID", "38"}}},
      {"empty file", "", {}},
  };
  for (const KeyValueCase& c : cases) {
    // A fresh directory per case, so no file from an earlier case is read.
    TempDir dir;
    EXPECT_EQ(parseText(dir, c.content), c.want) << c.label;
  }
}

// A line of 65,535 bytes is read; one byte more ends the reading there.
TEST(ParseKeyValueFile, OverlongLineStopsReading) {
  // fits is exactly 65,535 bytes before its line feed: 5 for "LONG=" plus 65,530 x's; tooLong is
  // 65,536.
  const std::string prefix = "LONG=";
  const std::string fits = prefix + std::string(65535 - prefix.size(), 'x');
  const std::string tooLong = fits + "x";
  TempDir dir;

  // The line that fits must not disturb the lines after it, so VERSION_ID is still expected.
  const KeyValues read = parseText(dir, "ID=ubuntu\n" + fits + "\nVERSION_ID=22.04\n");
  EXPECT_EQ(read.at("LONG").size(), 65535 - prefix.size());
  EXPECT_EQ(read.at("VERSION_ID"), "22.04");

  // One byte more stops reading at the long line: only ID, read before it, survives; neither LONG
  // nor VERSION_ID appears.
  EXPECT_EQ(parseText(dir, "ID=ubuntu\n" + tooLong + "\nVERSION_ID=22.04\n"), (KeyValues{{"ID", "ubuntu"}}));
}

// Members are initialised in declaration order, and etc and usrLib are built from dir, so dir must
// stay first.
class ParseOSReleaseTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string etc = dir / "etc/os-release";
  std::string usrLib = dir / "usr/lib/os-release";
  std::vector<std::string> paths{etc, usrLib};
};

TEST_F(ParseOSReleaseTest, OnlyTheSecondExists) {
  test::writeFile(usrLib, "ID=debian\n");
  EXPECT_EQ(parseOSRelease(paths), (KeyValues{{"ID", "debian"}}));
}

TEST_F(ParseOSReleaseTest, TheFirstWinsWhenBothExist) {
  test::writeFile(etc, "ID=ubuntu\n");
  test::writeFile(usrLib, "ID=debian\nNAME=Debian\n");
  EXPECT_EQ(parseOSRelease(paths), (KeyValues{{"ID", "ubuntu"}}));
}

// An empty map with a value shows the choice depends on the file opening, not on what it holds.
TEST_F(ParseOSReleaseTest, AnEmptyFirstFileIsStillTheOneUsed) {
  test::writeFile(etc, "");
  test::writeFile(usrLib, "ID=debian\n");
  auto pairs = parseOSRelease(paths);
  ASSERT_TRUE(pairs.has_value());
  EXPECT_TRUE(pairs->empty());
}

TEST_F(ParseOSReleaseTest, NeitherOpens) {
  auto pairs = parseOSRelease(paths);
  ASSERT_FALSE(pairs.has_value());
  EXPECT_EQ(pairs.error().message(), "找不到 os-release 文件");
}

TEST_F(ParseOSReleaseTest, UnreadableFirstFallsThrough) {
  test::makeDirs(etc);  // a directory where the file should be
  test::writeFile(usrLib, "ID=debian\n");
  EXPECT_EQ(parseOSRelease(paths), (KeyValues{{"ID", "debian"}}));
}

// A FIFO in place of the file would block a plain open until a writer came.
TEST_F(ParseOSReleaseTest, FifoDoesNotBlock) {
  test::makeDirs(dir / "etc");
  // No writer ever opens the FIFO, so the test would hang unless parseOSRelease passes over it to
  // the second path.
  ASSERT_EQ(mkfifo(etc.c_str(), 0644), 0);
  test::writeFile(usrLib, "ID=debian\n");
  EXPECT_EQ(parseOSRelease(paths), (KeyValues{{"ID", "debian"}}));
}

TEST_F(ParseOSReleaseTest, SymbolicLinkToTheRealFileIsFollowed) {
  test::writeFile(usrLib, "ID=debian\n");
  test::makeDirs(dir / "etc");
  // The relative target resolves against the link's own directory, etc, reaching
  // usr/lib/os-release; only the link is passed in.
  ASSERT_EQ(symlink("../usr/lib/os-release", etc.c_str()), 0);
  EXPECT_EQ(parseOSRelease({etc}), (KeyValues{{"ID", "debian"}}));
}

}  // namespace
}  // namespace tolvik::osdetect
