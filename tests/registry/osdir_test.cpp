// Choosing the OS directory under the packages root.
#include <gtest/gtest.h>
#include <unistd.h>

#include "registry/osdir.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::registry {
namespace {

// The kinds of entry makeRoot can create under the test root.
enum class EntryKind { Dir, File, LinkToDir };

struct Entry {
  std::string name;
  // Defaults to a directory, so table rows can write just {"name"}.
  EntryKind kind = EntryKind::Dir;
};

struct OSDirCase {
  const char* title;
  std::vector<Entry> entries;
  std::string id;
  std::vector<std::string> idLike;
  // The expected directory name, written with the case it has on disk.
  std::string chosen;          // empty: no directory
  std::string arch = "amd64";  // the machine's architecture
};

// Prints only the title as the parameter description.
void PrintTo(const OSDirCase& c, std::ostream* os) { *os << c.title; }

// Builds the entries under `root`; links point at a real directory outside it.
void makeRoot(const test::TempDir& dir, const std::string& root, const std::vector<Entry>& entries) {
  // Creates the root even when the entry list is empty, so the "empty root" case still reads an
  // existing directory.
  test::makeDirs(root);
  // The shared link target lives outside the root, so a link entry points at a real directory but
  // is never itself a directory entry of the root.
  test::makeDirs(dir / "elsewhere");
  for (const Entry& entry : entries) {
    const std::string path = root + "/" + entry.name;
    switch (entry.kind) {
      case EntryKind::Dir: test::makeDirs(path); break;
      case EntryKind::File: test::writeFile(path, "x\n"); break;
      // ASSERT inside a void helper returns only from makeRoot; the failure is recorded and the
      // calling test goes on.
      case EntryKind::LinkToDir: ASSERT_EQ(symlink((dir / "elsewhere").c_str(), path.c_str()), 0); break;
    }
  }
}

// clang-format off
const OSDirCase osDirCases[] = {
    {"first fitting prefix in name order", {{"centos-8"}, {"centos-7"}}, "centos", {}, "centos-7"},
    {"ID begins with the directory name", {{"kylin-v10"}, {"ubuntu-22.04"}}, "kylin-v10-sp1", {}, "kylin-v10"},
    {"first fit wins, not the longest", {{"kylin-v10"}, {"k"}}, "kylin-v10-sp1", {}, "k"},
    {"prefix test ignores case", {{"Ubuntu-22.04"}}, "ubuntu", {}, "Ubuntu-22.04"},
    {"prefix test ignores case of the ID", {{"kylin-v10"}}, "KYLIN", {}, "kylin-v10"},
    {"empty ID fits no directory", {{"b"}, {"a"}, {"0", EntryKind::File}}, "", {}, ""},
    {"empty ID still takes a related system", {{"centos-7"}, {"debian"}}, "", {"debian"}, "debian"},
    {"nothing fits", {{"centos-7"}, {"debian-11"}}, "ubuntu-22.04", {}, ""},
    {"exact match beats an earlier prefix", {{"ubuntu"}, {"ubuntu-22.04"}}, "ubuntu-22.04", {}, "ubuntu-22.04"},
    {"exact match ignores case", {{"ubuntu"}, {"UBUNTU-22.04"}}, "Ubuntu-22.04", {}, "UBUNTU-22.04"},
    {"related system by IDLike", {{"debian"}, {"linuxmint"}}, "linuxmint-21", {"ubuntu", "debian"}, "debian"},
    {"symbolic link never chosen", {{"ubuntu-22.04", EntryKind::LinkToDir}, {"zz"}}, "ubuntu-22.04", {}, ""},
    {"link skipped for the next fit", {{"centos", EntryKind::LinkToDir}, {"centos-7"}}, "centos", {}, "centos-7"},
    {"plain file never chosen", {{"ubuntu-22.04", EntryKind::File}}, "ubuntu-22.04", {}, ""},
    {"empty root", {}, "ubuntu-22.04", {}, ""},
    {"arch machine picks its own", {{"kylin-v10-amd64"}, {"kylin-v10-arm64"}}, "kylin-v10", {}, "kylin-v10-arm64",
     "arm64"},
    {"arch qualified beats unqualified", {{"kylin-v10"}, {"kylin-v10-arm64"}}, "kylin-v10", {}, "kylin-v10-arm64",
     "arm64"},
    {"arch other architecture is absent", {{"kylin-v10-amd64"}}, "kylin-v10", {}, "", "arm64"},
    {"arch other architecture not a prefix fit", {{"kylin-v10-amd64"}}, "kylin-v10-amd64-x", {}, "", "arm64"},
    {"arch unqualified when none qualified fits", {{"kylin-v10"}, {"kylin-v10-amd64"}}, "kylin-v10", {}, "kylin-v10",
     "arm64"},
    {"arch x86_64 and aarch64 endings", {{"kylin-v10-aarch64"}, {"kylin-v10-x86_64"}}, "kylin-v10", {},
     "kylin-v10-x86_64"},
    {"arch ending ignores case", {{"Kylin-V10-ARM64"}, {"kylin-v10"}}, "kylin-v10", {}, "Kylin-V10-ARM64", "arm64"},
    {"arch qualified prefix fit", {{"kylin-v10-sp1"}, {"kylin-v10-arm64"}}, "kylin-v10-sp1-x", {}, "kylin-v10-arm64",
     "arm64"},
    {"arch exact unqualified beats qualified prefix", {{"kylin-arm64"}, {"kylin-v10"}}, "kylin-v10", {}, "kylin-v10",
     "arm64"},
    {"arch of the ID asks for that directory", {{"kylin-v10-amd64"}, {"kylin-v10-arm64"}}, "kylin-v10-arm64", {},
     "kylin-v10-arm64"},
    {"arch qualified related system", {{"debian"}, {"debian-arm64"}}, "linuxmint-21", {"debian"}, "debian-arm64",
     "arm64"},
    {"arch unknown machine skips every qualified", {{"kylin-v10-arm64"}, {"kylin-v10-amd64"}}, "kylin-v10", {}, "",
     "mips64"},
    {"arch ending alone is a plain name", {{"-arm64"}}, "-arm64", {}, "-arm64"},
};
// clang-format on

class FindOSDir : public testing::TestWithParam<OSDirCase> {};

// Builds a fresh root per case and asks findOSDir to choose. E.g. entries kylin-v10 and
// kylin-v10-arm64 with ID kylin-v10 and arch arm64 must give kylin-v10-arm64.
TEST_P(FindOSDir, ChoosesDirectory) {
  const OSDirCase& c = GetParam();
  test::TempDir dir;
  makeRoot(dir, dir / "root", c.entries);
  osdetect::OSInfo info;
  info.ID = c.id;
  info.IDLike = c.idLike;
  // Each case sets Arch; cases that leave it out use the default "amd64".
  info.Arch = c.arch;
  // The outer result fails only when the root cannot be read; the inner optional is empty when no
  // entry fits.
  auto chosen = findOSDir(dir / "root", info);
  // Every table case uses a readable root, so an outer failure is a test failure and shows its
  // message.
  ASSERT_TRUE(chosen) << chosen.error().message();
  if (c.chosen.empty()) {
    // The streamed path is evaluated only when the assertion fails, that is, when a directory was
    // chosen.
    EXPECT_FALSE(chosen->has_value()) << (*chosen)->path;
  } else {
    ASSERT_TRUE(chosen->has_value());
    EXPECT_EQ((*chosen)->name, c.chosen);
    // The path is the root joined with the entry's name as stored, so case differences from the ID
    // are kept, e.g. root/UBUNTU-22.04.
    EXPECT_EQ((*chosen)->path, dir / ("root/" + c.chosen));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FindOSDir, testing::ValuesIn(osDirCases), test::titleName<OSDirCase>);

// A missing root and a root that is a regular file both fail in the outer result, with "open
// <path>: " followed by the system's error text.
TEST(FindOSDirRoot, MissingOrFileRootFails) {
  test::TempDir dir;
  test::writeFile(dir / "file", "x\n");
  osdetect::OSInfo info;
  info.ID = "ubuntu-22.04";
  auto missing = findOSDir(dir / "missing", info);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir / "missing") + ": No such file or directory");
  auto file = findOSDir(dir / "file", info);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "open " + (dir / "file") + ": Not a directory");
}

// The double slash, the "./" and the trailing slash in the root must all be gone from the returned
// path.
TEST(FindOSDirRoot, PathIsTheRootJoinedAndCleaned) {
  test::TempDir dir;
  test::makeDirs(dir / "root/debian-11");
  osdetect::OSInfo info;
  info.ID = "debian-11";
  auto chosen = findOSDir(dir.path() + "//root/./", info);
  // Checks the outer read succeeded and the inner optional holds a directory before dereferencing
  // both.
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ((*chosen)->path, dir / "root/debian-11");
}

}  // namespace
}  // namespace tolvik::registry
