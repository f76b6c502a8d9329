/*
 * Tests SealRoot, which walks a root opened by Root::Open and returns a SumList of files with
 * hashes and modes and of links with their text, under a serial and expiry. Fixed cases check what
 * gets listed and that FormatSumList's output passes sha256sum in the root. A parameter table
 * checks that each refused kind of path fails with a message naming it.
 */
#include "trust/seal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>

#include "base/sha256.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::trust {
namespace {

using test::TempDir;
using test::writeFile;

SumList sealed(const TempDir& dir) {
  auto root = Root::Open(dir.path());
  EXPECT_TRUE(root.has_value());
  auto list = SealRoot(*root, 7, "2027-06-30");
  EXPECT_TRUE(list.has_value()) << list.error().message();
  // On a failed seal the expectation records it and an empty list is returned, so the calling test
  // goes on to its own checks.
  return list.value_or(SumList{});
}

TEST(SealRoot, ListsFilesWithModesAndLinksByTheirText) {
  TempDir dir;
  writeFile(dir / "os/a/install.sh", "echo hi\n", 0750);
  writeFile(dir / "os/a/lib/data", "x");
  writeFile(dir / "SHA256SUMS", "old list\n");
  writeFile(dir / "SHA256SUMS.p7s", "old signature\n");
  std::filesystem::create_symlink("../a/lib", dir / "os/link");
  std::filesystem::create_directories(dir / "os/empty");
  SumList list = sealed(dir);
  EXPECT_EQ(list.serial, 7U);
  EXPECT_EQ(list.expires, "2027-06-30");
  // Three entries, the two files and the link: SHA256SUMS, its .p7s, the directories and the empty
  // os/empty are not listed.
  ASSERT_EQ(list.paths.size(), 3U);
  EXPECT_EQ(list.paths.at("os/a/install.sh").sha256, base::sha256Hex("echo hi\n"));
  EXPECT_EQ(list.paths.at("os/a/install.sh").mode, 0750U);
  EXPECT_EQ(list.paths.at("os/a/lib/data").mode, 0644U);
  EXPECT_EQ(list.paths.at("os/link").kind, Listed::Kind::Link);
  EXPECT_EQ(list.paths.at("os/link").target, "../a/lib");
}

// The written list is checked by sha256sum itself, odd names included.
TEST(SealRoot, ItsListPassesSha256sumByHand) {
  TempDir dir;
  writeFile(dir / "os/p/install.sh", "true\n", 0755);
  // Names holding a backslash, a newline, a carriage return and a tab must survive FormatSumList's
  // escaping for sha256sum to find the files.
  writeFile(dir / "os/p/back\\slash", "1");
  writeFile(dir / "os/p/new\nline", "2");
  writeFile(dir / "os/p/car\rriage", "3");
  writeFile(dir / "os/p/tab\tand space", "4");
  std::filesystem::create_symlink("install.sh", dir / "os/p/link");
  writeFile(dir / "SHA256SUMS", FormatSumList(sealed(dir)));
  test::RunOptions options;
  options.dir = dir.path();
  // --strict makes any malformed list line fail the check, and the run happens inside the root so
  // the relative paths resolve.
  test::RunOutput checked = test::run("/usr/bin/sha256sum", {"-c", "--strict", "SHA256SUMS"}, options);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.err, "");

  writeFile(dir / "os/p/new\nline", "changed");
  EXPECT_EQ(test::run("/usr/bin/sha256sum", {"-c", "--quiet", "SHA256SUMS"}, options).status, 1);
}

// One way to make SealRoot refuse: make adds the offending path, and message is the expected error
// with ROOT standing for the directory.
struct Refusal {
  std::string title;
  std::function<void(const TempDir&)> make;
  std::string message;  // after the root's path
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.title; }

class SealRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(SealRefuses, NamingThePath) {
  TempDir dir;
  writeFile(dir / "os/p/install.sh", "true\n");
  GetParam().make(dir);
  auto root = Root::Open(dir.path());
  ASSERT_TRUE(root.has_value());
  auto list = SealRoot(*root, 1, "2027-06-30");
  ASSERT_FALSE(list.has_value());
  // ROOT is cut out and the real path put in its place: with the root at /tmp/t, "…:
  // ROOT/os/p/fifo" becomes "…: /tmp/t/os/p/fifo"; the 4 skips the letters of ROOT.
  EXPECT_EQ(list.error().message(), GetParam().message.substr(0, GetParam().message.find("ROOT")) + dir.path() +
                                        GetParam().message.substr(GetParam().message.find("ROOT") + 4));
}

// Arguments in the order of ln -s: the link text first, then where the link is made.
void link(const std::string& target, const std::string& at) { std::filesystem::create_symlink(target, at); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Roots, SealRefuses, testing::Values(
    Refusal{"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "os/p/fifo").c_str(), 0644), 0); },
            "不是普通文件、目录或链接: ROOT/os/p/fifo"},
    Refusal{"a socket", [](const TempDir& d) {
              int fd = socket(AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              std::string path = d / "os/p/sock";
              // The path must be shorter than sun_path; the address was zeroed, so the copy stays
              // terminated without writing the zero itself.
              ASSERT_LT(path.size(), sizeof address.sun_path);
              path.copy(address.sun_path, path.size());
              ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
              close(fd);
            },
            "不是普通文件、目录或链接: ROOT/os/p/sock"},
    Refusal{"an absolute link", [](const TempDir& d) { link("/etc/passwd", d / "os/p/abs"); },
            "链接指向软件包根目录之外或成环: ROOT/os/p/abs -> /etc/passwd"},
    Refusal{"a link up and out", [](const TempDir& d) { link("../../../etc", d / "os/p/up"); },
            "链接指向软件包根目录之外或成环: ROOT/os/p/up -> ../../../etc"},
    Refusal{"a link out through another link", [](const TempDir& d) {
              // Followed, os/p/out goes from os/p/s to os/q, then to os, the root and one level
              // above it.
              link("../q", d / "os/p/s");       // os/q: inside
              link("s/../../..", d / "os/p/out");  // the root as written, its parent once s is followed
            },
            "链接指向软件包根目录之外或成环: ROOT/os/p/out -> s/../../.."},
    Refusal{"a loop of links", [](const TempDir& d) {
              link("b", d / "os/p/a");
              link("a", d / "os/p/b");
            },
            "链接指向软件包根目录之外或成环: ROOT/os/p/a -> b"}),
    test::titleName<Refusal>);
// clang-format on

TEST(SealRoot, RefusesADevice) {
  TempDir dir;
  // Creating a character device needs privilege, so without it the test is skipped rather than
  // failed.
  if (mknod((dir / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
  auto root = Root::Open(dir.path());
  ASSERT_TRUE(root.has_value());
  auto list = SealRoot(*root, 1, "2027-06-30");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().message(), "不是普通文件、目录或链接: " + dir.path() + "/null");
}

}  // namespace
}  // namespace tolvik::trust
