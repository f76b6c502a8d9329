// Manifests and os-release files that are not regular files: a FIFO would
// block a plain open forever, a device would feed endless bytes, a directory
// cannot be read. Each must count as unreadable, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hardening/fixture.h"
#include "osdetect/osinfo.h"

namespace tolvik::test::hardening {
namespace {

enum class Kind { Fifo, CharDevice, Directory };

struct OddFile {
  const char* label;
  Kind kind;
};

void PrintTo(const OddFile& c, std::ostream* os) { *os << c.label; }

// Makes `path` an entry of `kind`; returns an empty text or why it could not.
std::string makeOdd(const std::string& path, Kind kind) {
  int rc = 0;
  switch (kind) {
    case Kind::Fifo: rc = mkfifo(path.c_str(), 0644); break;
    case Kind::CharDevice: rc = mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)); break;  // like /dev/zero
    case Kind::Directory: rc = mkdir(path.c_str(), 0755); break;
  }
  return rc == 0 ? std::string() : std::string(std::strerror(errno));
}

const auto oddKinds = testing::Values(OddFile{"fifo", Kind::Fifo}, OddFile{"char_device", Kind::CharDevice},
                                      OddFile{"directory", Kind::Directory});

std::string kindName(const testing::TestParamInfo<OddFile>& info) { return info.param.label; }

class OddManifest : public testing::TestWithParam<OddFile> {};

TEST_P(OddManifest, IsUnreadableSoTheFolderFallsBackOrIsSkipped) {
  PackagesRoot root;
  // "fallback": an odd package.yaml beside a good package.yml, which is used.
  root.addPackage("fallback", "");
  std::filesystem::remove(root.folder("fallback") + "/package.yaml");
  writeFile(root.folder("fallback") + "/package.yml", "version: \"2.0\"\ndescription: from yml\n");
  // "skipped": both manifest names are odd entries, so there is no manifest.
  root.addPackage("skipped", "");
  std::filesystem::remove(root.folder("skipped") + "/package.yaml");
  for (const std::string& folder : {root.folder("fallback") + "/package.yaml", root.folder("skipped") + "/package.yaml",
                                    root.folder("skipped") + "/package.yml"}) {
    const std::string why = makeOdd(folder, GetParam().kind);
    if (!why.empty()) GTEST_SKIP() << "cannot make a " << GetParam().label << " here: " << why;
  }

  const RunOutput result = tolvikOn(root, {"list"}, 20);

  EXPECT_EQ(result.out, listTable({"  fallback             2.0          ✓ 就绪             from yml\n"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddManifest, oddKinds, kindName);

class OddOSRelease : public testing::TestWithParam<OddFile> {};

TEST_P(OddOSRelease, IsSkippedForTheNextPath) {
  TempDir dir;
  const std::string odd = dir / "os-release";
  const std::string why = makeOdd(odd, GetParam().kind);
  if (!why.empty()) GTEST_SKIP() << "cannot make a " << GetParam().label << " here: " << why;
  writeFile(dir / "usr-os-release", "ID=debian\nVERSION_ID=\"12\"\nNAME=\"Debian GNU/Linux\"\n");

  alarm(20);  // a blocking open ends the test program instead of hanging it
  const auto info = osdetect::Detect({odd, dir / "usr-os-release"});
  alarm(0);

  ASSERT_TRUE(info.has_value()) << info.error().message();
  EXPECT_EQ(info->ID, "debian-12");
  EXPECT_EQ(info->Distro, "Debian GNU/Linux");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddOSRelease, oddKinds, kindName);

}  // namespace
}  // namespace tolvik::test::hardening
