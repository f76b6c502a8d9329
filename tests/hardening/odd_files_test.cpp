// Manifests and os-release files that are not regular files: a FIFO would
// block a plain open forever, a device would feed endless bytes, a directory
// cannot be read. Each must count as unreadable, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hardening/fixture.h"
#include "hardening/session.h"
#include "osdetect/detect.h"

namespace tolvik::test {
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
  EXPECT_EQ(result.err, skippedNotice(1));
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddManifest, oddKinds, kindName);

// Opening has effects on some files: opening a FIFO releases a writer that
// waits on it. A manifest that is not a regular file is rejected unopened.
TEST(OddManifest, IsNotOpenedAtAll) {
  PackagesRoot root;
  root.addPackage("waiting", "");
  const std::string fifo = root.folder("waiting") + "/package.yaml";
  std::filesystem::remove(fifo);
  const std::string why = makeOdd(fifo, Kind::Fifo);
  if (!why.empty()) GTEST_SKIP() << "cannot make a fifo here: " << why;
  // The writer waits in its open until a reader opens the FIFO.
  const std::string opened = root.path() + "/opened";
  const pid_t writer = fork();
  if (writer == 0) {
    execl("/bin/bash", "bash", "-c", ("exec 3> '" + fifo + "'; touch '" + opened + "'").c_str(), nullptr);
    _exit(127);
  }

  const RunOutput result = tolvikOn(root, {"list"}, 20);

  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(waitForFile(opened, 2));  // an open would have let the writer on
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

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
}  // namespace tolvik::test
