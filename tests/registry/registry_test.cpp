// Loading a registry, looking packages up and listing them.
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "support/harness.h"

namespace tolvik::registry {
namespace {

using test::TempDir;
using test::writePackage;

osdetect::OSInfo systemWithID(std::string id) {
  osdetect::OSInfo info;
  info.ID = std::move(id);
  return info;
}

// Keeps the order List gives, so comparing with a vector also checks that packages are listed by
// name.
std::vector<std::string> namesOf(const Registry& registry) {
  std::vector<std::string> names;
  for (const Package* pkg : registry.List()) names.push_back(pkg->Name);
  return names;
}

// A failed load is only an EXPECT failure, and an empty Registry is returned instead of
// dereferencing the error, so the calling test goes on and reports its own checks too.
Registry loadOK(const std::string& root, const osdetect::OSInfo& info) {
  auto registry = Load(root, info);
  EXPECT_TRUE(registry) << registry.error().message();
  return registry ? std::move(*registry) : Registry();
}

// The system every test loads for; its folder under each root is "ubuntu-22.04".
const osdetect::OSInfo ubuntu = systemWithID("ubuntu-22.04");

// Builds an OSInfo with only its ID set; Load reads the directory under the root whose name is
// this ID, as the tests below show with "ubuntu-22.04".
TEST(Load, MissingRootFailsNamingIt) {
  TempDir dir;
  auto registry = Load(dir / "missing", ubuntu);
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().message(),
            "无法读取软件包根目录: open " + (dir / "missing") + ": No such file or directory");
}

// A root holding only other systems' folders is not an error: the registry is empty and BaseDir
// stays empty.
TEST(Load, RootWithoutDirectoryForTheSystemGivesEmptyRegistry) {
  TempDir dir;
  test::makeDirs(dir / "root/centos-7");
  Registry registry = loadOK(dir / "root", ubuntu);
  EXPECT_TRUE(registry.List().empty());
  EXPECT_EQ(registry.BaseDir(), "");
}

// The system's entry is a symbolic link to a real package tree, and a regular file shares its
// name's prefix; neither counts as the system's directory, so nothing is loaded.
TEST(Load, RootOfFilesAndLinksGivesEmptyRegistry) {
  TempDir dir;
  writePackage(dir / "real/ubuntu-22.04/vim", "name: vim\n");
  test::writeFile(dir / "root/ubuntu-22.04.tar", "x\n");
  ASSERT_EQ(symlink((dir / "real/ubuntu-22.04").c_str(), (dir / "root/ubuntu-22.04").c_str()), 0);
  Registry registry = loadOK(dir / "root", ubuntu);
  EXPECT_TRUE(registry.List().empty());
}

// Packages whose manifest gives no name take their folder's name, and only the chosen system's
// folder is read, so curl never appears.
TEST(Load, LoadsChosenDirectoryOnly) {
  TempDir dir;
  writePackage(dir / "root/debian-11/curl", "");
  writePackage(dir / "root/ubuntu-22.04/vim", "version: \"9.0\"\n");
  writePackage(dir / "root/ubuntu-22.04/jdk", "version: 17.0.2\n");
  Registry registry = loadOK(dir / "root", ubuntu);
  EXPECT_EQ(registry.BaseDir(), dir / "root/ubuntu-22.04");
  EXPECT_EQ(namesOf(registry), (std::vector<std::string>{"jdk", "vim"}));
}

// Passing nullptr as writePackage's third argument gives a package that Load marks unavailable,
// while the default gives an available one.
TEST(Load, SetsAvailabilityPerPackage) {
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/jdk", "");
  writePackage(dir / "root/ubuntu-22.04/vim", "", nullptr);
  Registry registry = loadOK(dir / "root", ubuntu);
  auto jdk = registry.Get("jdk");
  auto vim = registry.Get("vim");
  ASSERT_TRUE(jdk && vim);
  EXPECT_TRUE((*jdk)->Available);
  EXPECT_FALSE((*vim)->Available);
}

// "tags: web" fails on shape because tags must be a list, and "name: [" fails on syntax. Skipped
// folders come back in folder-name order.
TEST(Load, SkipsBrokenFoldersLinksAndFiles) {
  TempDir dir;
  const std::string os = dir / "root/ubuntu-22.04";
  writePackage(os + "/good", "");
  writePackage(os + "/badshape", "tags: web\n");
  writePackage(os + "/badsyntax", "name: [\n");
  test::makeDirs(os + "/nomanifest");
  test::writeFile(os + "/file.yaml", "name: file\n");
  writePackage(dir / "outside/linked", "");
  ASSERT_EQ(symlink((dir / "outside/linked").c_str(), (os + "/linked").c_str()), 0);
  Registry registry = loadOK(dir / "root", ubuntu);
  EXPECT_EQ(namesOf(registry), (std::vector<std::string>{"good"}));
  // Folders refused for their manifest are remembered with the reason; links and files are not folders.
  std::vector<std::string> skipped;
  for (const SkippedFolder& folder : registry.Skipped()) {
    skipped.push_back(folder.folder);
    EXPECT_EQ(folder.path, os + "/" + folder.folder);
    EXPECT_FALSE(folder.reason.message().empty());
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"badshape", "badsyntax", "nomanifest"}));
}

// Folders load in name order (redis, redis-a, redis-b), and names collide ignoring case, so REDIS
// replaces the folder-named redis and redis-b replaces both; version "b" remains.
TEST(Load, LaterFolderWinsForTheSameName) {
  TempDir dir;
  const std::string os = dir / "root/ubuntu-22.04";
  writePackage(os + "/redis-b", "name: redis\nversion: b\n");
  writePackage(os + "/redis-a", "name: REDIS\nversion: a\n");
  writePackage(os + "/redis", "version: folder\n");
  Registry registry = loadOK(dir / "root", ubuntu);
  EXPECT_EQ(namesOf(registry), (std::vector<std::string>{"redis"}));
  EXPECT_EQ((*registry.Get("redis"))->Version, "b");
}

// Large roots are loaded on several threads; the registry must be the one a
// folder-by-folder reading gives, whichever thread finishes first.
TEST(Load, ManyFoldersGiveTheSameRegistryAsOneByOne) {
  TempDir dir;
  const std::string os = dir / "root/ubuntu-22.04";
  // Enough folders that the loader's several-thread path is exercised.
  constexpr int folders = 1500;
  for (int i = 0; i < folders; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    // Every third folder names the package of the folder before it, so the
    // later one must win; every seventh is broken.
    char named[16];
    // For i % 3 == 2 the folder claims its predecessor's package: f0005 names p0004, so it must
    // replace f0004's package.
    std::snprintf(named, sizeof named, "p%04d", i % 3 == 2 ? i - 1 : i);
    // Every seventh folder, starting at f0000, has a list-shaped error and is skipped.
    const std::string manifest =
        i % 7 == 0 ? "tags: x\n" : "name: " + std::string(named) + "\nversion: v" + name + "\n";
    // Every fifth folder gets writePackage's nullptr argument and so must load as unavailable.
    writePackage(os + "/" + name, manifest, i % 5 == 0 ? nullptr : "");
  }
  // Three loads of the same tree, so a result that depends on which thread finishes first is
  // likely to show as a difference between rounds.
  for (int round = 0; round < 3; ++round) {
    Registry registry = loadOK(dir / "root", ubuntu);
    std::vector<std::string> skipped;
    for (const SkippedFolder& folder : registry.Skipped()) skipped.push_back(folder.folder);
    std::vector<std::string> expectedSkipped;
    std::size_t expectedPackages = 0;
    for (int i = 0; i < folders; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d", i);
      if (i % 7 == 0) {
        expectedSkipped.push_back(name);
        continue;
      }
      char named[16];
      std::snprintf(named, sizeof named, "p%04d", i % 3 == 2 ? i - 1 : i);
      // A folder with i % 3 == 1 loses its package to the next folder unless that one is broken:
      // f0004 is replaced by f0005, but f0013 keeps p0013 because f0014 is skipped.
      const bool overwritten = i % 3 == 1 && (i + 1) % 7 != 0;
      if (overwritten) continue;
      ++expectedPackages;
      auto pkg = registry.Find(named);
      ASSERT_TRUE(pkg) << named;
      EXPECT_EQ((*pkg)->Version, "v" + std::string(name));
      // Availability must follow the folder that won the name, not the one it replaced.
      EXPECT_EQ((*pkg)->Available, i % 5 != 0) << name;
    }
    EXPECT_EQ(skipped, expectedSkipped);
    EXPECT_EQ(registry.List().size(), expectedPackages);
  }
}

// With Availability::skip no package is made available, even one written with the default that is
// otherwise available.
TEST(Load, WithoutAvailabilityLeavesEveryPackageUnavailable) {
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/jdk", "");
  auto registry = Load(dir / "root", ubuntu, Availability::skip);
  ASSERT_TRUE(registry);
  EXPECT_EQ(namesOf(*registry), (std::vector<std::string>{"jdk"}));
  EXPECT_FALSE((*registry->Get("jdk"))->Available);
}

// Byte order puts "Redis" before "redis", so the lower-case folder loads later and its manifest
// wins the shared name.
TEST(Load, LowerCaseFolderSortsAfterCapitalised) {
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/Redis", "version: upper\n");
  writePackage(dir / "root/ubuntu-22.04/redis", "version: lower\n");
  Registry registry = loadOK(dir / "root", ubuntu);
  auto redis = registry.Get("redis");
  ASSERT_TRUE(redis);
  EXPECT_EQ((*redis)->Version, "lower");
  EXPECT_EQ((*redis)->AbsDir, dir / "root/ubuntu-22.04/redis");
}

// The working directory is moved into the temporary tree for this test's scope. BaseDir keeps the
// relative form without "./", while the package's directory and script paths are made absolute.
TEST(Load, RelativeRootKeepsBaseDirRelativeAndPackagePathsAbsolute) {
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/vim", "");
  test::WorkingDir inside(dir.path());
  Registry registry = loadOK("./root", ubuntu);
  EXPECT_EQ(registry.BaseDir(), "root/ubuntu-22.04");
  auto vim = registry.Get("vim");
  ASSERT_TRUE(vim);
  EXPECT_EQ((*vim)->AbsDir, dir / "root/ubuntu-22.04/vim");
  EXPECT_EQ((*vim)->AbsScript, dir / "root/ubuntu-22.04/vim/install.sh");
  EXPECT_TRUE((*vim)->Available);
}

// chmod 0 only blocks listing for a non-root user. Permissions are restored before any assertion
// so the temporary tree can still be removed when a check fails.
TEST(Load, UnlistableOSDirectoryFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists any directory; the end-to-end test covers this as another user";
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/vim", "");
  ASSERT_EQ(chmod((dir / "root/ubuntu-22.04").c_str(), 0), 0);
  auto registry = Load(dir / "root", ubuntu);
  chmod((dir / "root/ubuntu-22.04").c_str(), 0755);
  ASSERT_FALSE(registry);
  EXPECT_TRUE(registry.error().message().starts_with("读取目录 " + (dir / "root/ubuntu-22.04") + " 失败: "))
      << registry.error().message();
  EXPECT_NE(registry.error().cause(), nullptr);
}

// A registry of the given package names, each in a folder of its own.
class Lookup : public testing::Test {
 protected:
  // The system's directory is created first, so an empty name list still yields a loaded, empty
  // registry.
  Registry load(const std::vector<std::string>& names) {
    test::makeDirs(dir_ / "root/ubuntu-22.04");
    for (const std::string& name : names) writePackage(dir_ / ("root/ubuntu-22.04/" + name), "");
    return loadOK(dir_ / "root", ubuntu);
  }
  // A folder whose manifest does not decode.
  void addBroken(const std::string& folder) { writePackage(dir_ / ("root/ubuntu-22.04/" + folder), "tags: web\n"); }
  std::string folderPath(const std::string& folder) const { return dir_ / ("root/ubuntu-22.04/" + folder); }

 private:
  TempDir dir_;
};

// An exact name, matched ignoring case, wins over "nginx-module", which merely contains it.
TEST_F(Lookup, GetFindsExactNameIgnoringCase) {
  Registry registry = load({"nginx", "nginx-module", "vim"});
  for (const char* asked : {"nginx", "NGINX", "NgInX"}) {
    auto pkg = registry.Get(asked);
    ASSERT_TRUE(pkg) << asked;
    EXPECT_EQ((*pkg)->Name, "nginx") << asked;
  }
}

// Without an exact match, Get takes the first name in name order that contains the text: "SQL"
// matches both mysql packages and mysql-client sorts first, and the empty text is contained in
// every name.
TEST_F(Lookup, GetFindsSubstringInNameOrder) {
  Registry registry = load({"mysql-server", "mysql-client", "nginx"});
  struct Case {
    const char* asked;
    const char* found;
  };
  for (const Case& c :
       {Case{"gin", "nginx"}, Case{"SQL", "mysql-client"}, Case{"-server", "mysql-server"}, Case{"", "mysql-client"}}) {
    auto pkg = registry.Get(c.asked);
    ASSERT_TRUE(pkg) << c.asked;
    EXPECT_EQ((*pkg)->Name, c.found) << c.asked;
  }
}

// The error repeats the name exactly as asked, keeping its case.
TEST_F(Lookup, GetFailsWithNameAsGiven) {
  Registry registry = load({"nginx"});
  auto missing = registry.Get("PostgreSQL");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "软件包 [PostgreSQL] 不存在");
}

// With no packages even the empty name, which Get would match against any name, finds nothing.
TEST_F(Lookup, EmptyRegistryFindsNothing) {
  Registry registry = load({});
  auto missing = registry.Get("");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "软件包 [] 不存在");
  EXPECT_TRUE(registry.List().empty());
}

// Find never falls back to a substring; it fails and hints names that contain the text.
TEST_F(Lookup, FindTakesExactNamesOnly) {
  Registry registry = load({"jq", "libjq1", "nginx"});
  for (const char* asked : {"jq", "JQ"}) {
    auto pkg = registry.Find(asked);
    ASSERT_TRUE(pkg) << asked;
    EXPECT_EQ((*pkg)->Name, "jq") << asked;
  }
  auto part = registry.Find("gin");
  ASSERT_FALSE(part);
  EXPECT_EQ(part.error().message(), "软件包 [gin] 不存在\n提示: 名称中含有 gin 的软件包: nginx");
}

// The hint shows the asked text in lower case, names at most five matches in name order and marks
// more with "…"; the empty name gives no hint at all.
TEST_F(Lookup, FindHintNamesAtMostFiveInNameOrder) {
  struct Case {
    const char* title;
    std::vector<std::string> names;
    const char* asked;
    const char* message;
  };
  const Case cases[] = {
      {"none contains it", {"nginx", "vim"}, "Redis", "软件包 [Redis] 不存在"},
      {"empty name hints nothing", {"nginx"}, "", "软件包 [] 不存在"},
      {"five named",
       {"lib5", "lib3", "lib1", "lib4", "lib2"},
       "LIB",
       "软件包 [LIB] 不存在\n提示: 名称中含有 lib 的软件包: lib1, lib2, lib3, lib4, lib5"},
      {"more than five",
       {"lib1", "lib2", "lib3", "lib4", "lib5", "lib6"},
       "lib",
       "软件包 [lib] 不存在\n提示: 名称中含有 lib 的软件包: lib1, lib2, lib3, lib4, lib5, …"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::makeDirs(dir / "root/ubuntu-22.04");
    for (const std::string& name : c.names) writePackage(dir / ("root/ubuntu-22.04/" + name), "");
    Registry registry = loadOK(dir / "root", ubuntu);
    auto missing = registry.Find(c.asked);
    ASSERT_FALSE(missing) << c.title;
    EXPECT_EQ(missing.error().message(), c.message) << c.title;
  }
}

// The broken folder "JQ" is matched by "jq" ignoring case. The error is a prefix naming the folder
// followed by its cause, and that cause is the same reason recorded for the skipped folder.
TEST_F(Lookup, BrokenFolderIsReportedWithItsReason) {
  addBroken("JQ");
  Registry registry = load({"libjq1"});
  auto find = registry.Find("jq");
  ASSERT_FALSE(find);
  const std::string prefix = "软件包 [jq] 的清单无法使用 (" + folderPath("JQ") + "): ";
  EXPECT_TRUE(find.error().message().starts_with(prefix)) << find.error().message();
  ASSERT_NE(find.error().cause(), nullptr);
  EXPECT_EQ(find.error().message(), prefix + find.error().cause()->message());
  EXPECT_EQ(find.error().cause()->message(), registry.Skipped().front().reason.message());
  // Get too reports the folder meant by the name rather than a package that
  // merely contains it.
  auto get = registry.Get("jq");
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error().message(), find.error().message());
}

// With no name containing "Redis", Get falls back to reporting the broken folder of that name.
TEST_F(Lookup, GetReportsBrokenFolderWhenNothingContainsTheName) {
  addBroken("redis");
  Registry registry = load({"nginx"});
  auto get = registry.Get("Redis");
  ASSERT_FALSE(get);
  EXPECT_TRUE(get.error().message().starts_with("软件包 [Redis] 的清单无法使用 (" + folderPath("redis") + "): "))
      << get.error().message();
}

// The broken "Redis" folder sorts before "redis", but a package that loads for the name is
// returned rather than the broken folder's error.
TEST_F(Lookup, HealthyPackageBeatsBrokenFolderOfTheSameName) {
  addBroken("Redis");
  Registry registry = load({"redis"});
  auto pkg = registry.Find("redis");
  ASSERT_TRUE(pkg);
  EXPECT_EQ((*pkg)->AbsDir, folderPath("redis"));
}

// Names are listed lower-cased ("Émile" becomes "émile") and ordered by bytes: "-" sorts before
// "_", which sorts before "b", and the multi-byte "é" sorts after "z".
TEST_F(Lookup, ListIsByNameByteByByte) {
  Registry registry = load({"redis", "nginx", "mysql", "a_b", "a-b", "ab", "Émile", "zsh"});
  EXPECT_EQ(namesOf(registry),
            (std::vector<std::string>{"a-b", "a_b", "ab", "mysql", "nginx", "redis", "zsh", "émile"}));
}

}  // namespace
}  // namespace tolvik::registry
