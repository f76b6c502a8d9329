// Reading real package files built here: what each family's reader takes
// from them, and that a truncated or damaged file is a clear error, never a
// crash or a made-up package.
#include "importer/meta.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness.h"
#include "support/package_files.h"

namespace tolvik::importer {
namespace {

class PackageFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = new test::TempDir;
    debPath = test::buildDeb(work->path(), {.name = "jq",
                                            .version = "1.6-2.1",
                                            .arch = "amd64",
                                            .depends = "libjq1 (= 1.6-2.1), libc6 (>= 2.34)",
                                            .preDepends = "dpkg (>= 1.15)",
                                            .provides = "json-tool",
                                            .description = "lightweight JSON processor"});
    if (test::onPath("rpmbuild"))
      rpmPath = test::buildRpm(work->path(), {.name = "Hello",
                                              .version = "1.2",
                                              .release = "3",
                                              .arch = "noarch",
                                              .requires_ = {"/bin/sh", "world >= 2.0"},
                                              .provides = {"greeter = 5"},
                                              .summary = "hello there",
                                              .epoch = "1"});
  }
  static void TearDownTestSuite() { delete work; }

  // The file cut to its first `size` bytes, under a new name.
  static std::string truncated(const std::string& path, std::size_t size) {
    const std::string bytes = test::readFile(path);
    const std::string cut = work->path() + "/cut-" + std::to_string(size) + path.substr(path.rfind('.'));
    test::writeFile(cut, bytes.substr(0, size));
    return cut;
  }

  static inline test::TempDir* work = nullptr;
  static inline std::string debPath, rpmPath;
};

TEST_F(PackageFiles, DebGivesItsControlData) {
  auto meta = ReadPackage(debPath);
  ASSERT_TRUE(meta) << meta.error().message();
  EXPECT_EQ(meta->family, Family::Deb);
  EXPECT_EQ(meta->name, "jq");
  EXPECT_EQ(meta->version, "1.6-2.1");
  EXPECT_EQ(meta->arch, "amd64");
  EXPECT_EQ(meta->summary, "lightweight JSON processor");
  ASSERT_EQ(meta->depends.size(), 3u);
  EXPECT_EQ(alternativesText(Family::Deb, meta->depends[0]), "dpkg (>= 1.15)");
  EXPECT_EQ(alternativesText(Family::Deb, meta->depends[2]), "libc6 (>= 2.34)");
  ASSERT_EQ(meta->provides.size(), 1u);
  EXPECT_EQ(meta->provides[0].name, "json-tool");
}

TEST_F(PackageFiles, RpmGivesItsHeaderData) {
  if (rpmPath.empty()) GTEST_SKIP() << "needs rpmbuild";
  auto meta = ReadPackage(rpmPath);
  ASSERT_TRUE(meta) << meta.error().message();
  EXPECT_EQ(meta->family, Family::Rpm);
  EXPECT_EQ(meta->name, "Hello");
  EXPECT_EQ(meta->version, "1:1.2-3");
  EXPECT_EQ(meta->arch, "noarch");
  EXPECT_EQ(meta->summary, "hello there");
  std::vector<std::string> requires_;
  for (const auto& group : meta->depends) requires_.push_back(alternativesText(Family::Rpm, group));
  EXPECT_EQ(requires_, (std::vector<std::string>{"/bin/sh", "world >= 2.0"}));
  std::vector<std::string> provides;
  for (const auto& provide : meta->provides) provides.push_back(relationText(Family::Rpm, provide));
  EXPECT_NE(std::ranges::find(provides, "greeter = 5"), provides.end());
  EXPECT_EQ(meta->files, std::vector<std::string>{"/usr/share/Hello/file"});
}

// Every cut of the file, in steps through its metadata and payload, reads as
// an error that names the file: never a crash and never a package.
TEST_F(PackageFiles, EveryTruncationIsAClearError) {
  for (const std::string& path : {debPath, rpmPath}) {
    if (path.empty()) continue;
    const std::size_t size = test::readFile(path).size();
    for (std::size_t cut = 0; cut < size; cut += cut < 2048 ? 7 : 997) {
      const std::string part = truncated(path, cut);
      auto meta = ReadPackage(part);
      ASSERT_FALSE(meta) << part;
      EXPECT_NE(meta.error().message().find(part), std::string::npos) << meta.error().message();
    }
  }
}

// Damaged bytes in the headers: any outcome but a crash, a hang or a read
// outside the file (the sanitizer build checks the last).
TEST_F(PackageFiles, DamagedBytesNeverCrash) {
  for (const std::string& path : {debPath, rpmPath}) {
    if (path.empty()) continue;
    const std::string bytes = test::readFile(path);
    for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 1500); at += 3) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ 0xff);
      const std::string copy = work->path() + "/damaged" + path.substr(path.rfind('.'));
      test::writeFile(copy, damaged);
      (void)ReadPackage(copy);  // the outcome may be either; reaching here is the test
    }
  }
}

TEST_F(PackageFiles, OtherFilesAreNamedAsSuch) {
  const std::string text = work->path() + "/notes.deb";
  test::writeFile(text, "just text\n");
  auto meta = ReadPackage(text);
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().message(), "读取 " + text + " 失败: 不是 .deb 或 .rpm 文件");
}

}  // namespace
}  // namespace tolvik::importer
