// Reading one package folder, and the availability test.
#include "registry/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/harness.h"

namespace tolvik::registry {
namespace {

using test::TempDir;
using test::writeFile;
using test::writePackage;

// When both manifest names exist, package.yaml is read and package.yml is ignored.
TEST(LoadPackage, ReadsPackageYamlBeforePackageYml) {
  TempDir dir;
  writeFile(dir / "pkg/package.yaml", "name: from-yaml\n");
  writeFile(dir / "pkg/package.yml", "name: from-yml\n");
  auto pkg = loadPackage(dir / "pkg", "pkg");
  ASSERT_TRUE(pkg) << pkg.error().message();
  EXPECT_EQ(pkg->Name, "from-yaml");
}

// A package.yaml that exists but fails to decode does not fall back to package.yml; the load
// fails.
TEST(LoadPackage, BrokenPackageYamlFailsEvenWithValidPackageYml) {
  TempDir dir;
  writeFile(dir / "pkg/package.yaml", "tags: web\n");
  writeFile(dir / "pkg/package.yml", "name: good\n");
  EXPECT_FALSE(loadPackage(dir / "pkg", "pkg"));
}

// With no package.yaml, package.yml is read.
TEST(LoadPackage, FallsBackToPackageYml) {
  TempDir dir;
  writeFile(dir / "pkg/package.yml", "name: only-yml\n");
  auto pkg = loadPackage(dir / "pkg", "pkg");
  ASSERT_TRUE(pkg) << pkg.error().message();
  EXPECT_EQ(pkg->Name, "only-yml");
}

// A package.yaml that is a directory or a FIFO is treated as absent, and package.yml is read
// instead.
TEST(LoadPackage, FallsBackWhenPackageYamlIsNoRegularFile) {
  TempDir dir;
  test::makeDirs(dir / "dir/package.yaml");
  writeFile(dir / "dir/package.yml", "name: beside-a-directory\n");
  test::makeDirs(dir / "fifo");
  // Opening a FIFO for reading waits for a writer, so the loader has to look at the file type
  // before it opens the file.
  ASSERT_EQ(mkfifo((dir / "fifo/package.yaml").c_str(), 0644), 0);
  writeFile(dir / "fifo/package.yml", "name: beside-a-fifo\n");

  auto besideDir = loadPackage(dir / "dir", "dir");
  ASSERT_TRUE(besideDir) << besideDir.error().message();
  EXPECT_EQ(besideDir->Name, "beside-a-directory");
  auto besideFifo = loadPackage(dir / "fifo", "fifo");  // must not block on the FIFO
  ASSERT_TRUE(besideFifo) << besideFifo.error().message();
  EXPECT_EQ(besideFifo->Name, "beside-a-fifo");
}

// An install script and a package.json do not make a package; without either manifest name, and
// for a missing folder, the load fails.
TEST(LoadPackage, FailsWithoutManifest) {
  TempDir dir;
  writeFile(dir / "pkg/install.sh", "#!/bin/bash\n", 0755);
  writeFile(dir / "pkg/package.json", "{}\n");
  EXPECT_FALSE(loadPackage(dir / "pkg", "pkg"));
  EXPECT_FALSE(loadPackage(dir / "missing", "missing"));
}

// The name is lower-cased whether it comes from the manifest or from the folder name.
TEST(LoadPackage, NameIsLowerCased) {
  TempDir dir;
  writePackage(dir / "web", "name: NGINX\n");
  writePackage(dir / "MyTool", "version: 1.10\n");
  // An empty manifest sets no name, so the folder name "Ärger" is used; the test expects "ärger",
  // so lowering covers non-ASCII letters.
  writePackage(dir / "Ärger", "");
  // A null name counts as no name, so the folder name is used, giving "nullname".
  writePackage(dir / "NullName", "name: ~\n");

  auto named = loadPackage(dir / "web", "web");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->Name, "nginx");
  auto unnamed = loadPackage(dir / "MyTool", "MyTool");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->Name, "mytool");
  EXPECT_EQ(unnamed->Version, "1.10");
  auto unicode = loadPackage(dir / "Ärger", "Ärger");
  ASSERT_TRUE(unicode);
  EXPECT_EQ(unicode->Name, "ärger");
  auto nullName = loadPackage(dir / "NullName", "NullName");
  ASSERT_TRUE(nullName);
  EXPECT_EQ(nullName->Name, "nullname");
}

// An empty manifest gets the lower-cased folder name, the script "install.sh", and absolute AbsDir
// and AbsScript.
TEST(LoadPackage, EmptyManifestTakesFolderNameAndDefaultScript) {
  TempDir dir;
  writeFile(dir / "Tool/package.yaml", "");
  auto pkg = loadPackage(dir / "Tool", "Tool");
  ASSERT_TRUE(pkg) << pkg.error().message();
  EXPECT_EQ(pkg->Name, "tool");
  EXPECT_EQ(pkg->ScriptPath, "install.sh");
  EXPECT_EQ(pkg->AbsDir, dir / "Tool");
  EXPECT_EQ(pkg->AbsScript, dir / "Tool/install.sh");
  EXPECT_TRUE(pkg->Version.empty() && pkg->Description.empty() && pkg->Dependencies.empty() && pkg->EnvVars.empty() &&
              pkg->Tags.empty() && pkg->Checksum.empty());
  EXPECT_FALSE(pkg->Available);  // the registry sets it
}

// ScriptPath keeps the text as written, while AbsScript is resolved against the package folder.
TEST(LoadPackage, ScriptPathStaysInsideTheOSDirectory) {
  struct Case {
    std::string scriptPath;
    std::string absScript;  // below the OS directory
  };
  // "/opt/setup.sh" is taken as relative to the package folder, "../common" climbs to the folder
  // above it, and "./a//b/./c.sh" is cleaned to a/b/c.sh.
  const Case cases[] = {
      {"bin/setup.sh", "pkg/bin/setup.sh"},
      {"/opt/setup.sh", "pkg/opt/setup.sh"},
      {"../common/install.sh", "common/install.sh"},
      {"./a//b/./c.sh", "pkg/a/b/c.sh"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Each round writes a new manifest into the same pkg folder before loading it.
    writePackage(dir / "pkg", "script_path: " + c.scriptPath + "\n");
    auto pkg = loadPackage(dir / "pkg", "pkg");
    ASSERT_TRUE(pkg) << c.scriptPath;
    EXPECT_EQ(pkg->ScriptPath, c.scriptPath);
    EXPECT_EQ(pkg->AbsScript, dir.path() + "/" + c.absScript) << c.scriptPath;
  }
}

// Loading through a relative folder must still give absolute AbsDir and AbsScript.
TEST(LoadPackage, RelativeFolderGivesAbsolutePaths) {
  TempDir dir;
  writePackage(dir / "root/ubuntu-22.04/vim", "script_path: bin/setup.sh\n");
  // While `inside` is alive, the relative folder "./ubuntu-22.04/vim" resolves under dir/root.
  test::WorkingDir inside(dir / "root");
  auto pkg = loadPackage("./ubuntu-22.04/vim", "vim");
  ASSERT_TRUE(pkg) << pkg.error().message();
  EXPECT_EQ(pkg->AbsDir, dir / "root/ubuntu-22.04/vim");
  EXPECT_EQ(pkg->AbsScript, dir / "root/ubuntu-22.04/vim/bin/setup.sh");
}

// Availability needs the package folder and the script path to exist. The script's mode and kind
// do not matter, and a symbolic link counts only when its target exists.
TEST(IsPackageAvailable, FolderAndScriptMustExist) {
  TempDir dir;
  writeFile(dir / "plain/install.sh", "echo\n", 0644);  // not executable: still available
  test::makeDirs(dir / "dirscript/install.sh");         // a directory counts as present
  writeFile(dir / "target.sh", "echo\n");
  test::makeDirs(dir / "linked");
  ASSERT_EQ(symlink((dir / "target.sh").c_str(), (dir / "linked/install.sh").c_str()), 0);
  test::makeDirs(dir / "dangling");
  ASSERT_EQ(symlink((dir / "nowhere.sh").c_str(), (dir / "dangling/install.sh").c_str()), 0);
  test::makeDirs(dir / "noscript");

  struct Case {
    std::string folder;
    bool available;
  };
  const Case cases[] = {{"plain", true},     {"dirscript", true}, {"linked", true},
                        {"dangling", false}, {"noscript", false}, {"missing", false}};
  for (const Case& c : cases) {
    // Only AbsDir and AbsScript are set here, so each case varies just the two paths availability
    // is judged on.
    Package pkg;
    pkg.AbsDir = dir / c.folder;
    pkg.AbsScript = dir / (c.folder + "/install.sh");
    EXPECT_EQ(isPackageAvailable(pkg), c.available) << c.folder;
  }
}

}  // namespace
}  // namespace tolvik::registry
