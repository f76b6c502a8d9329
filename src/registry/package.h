#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fs.h"

namespace tolvik::registry {

// One package folder's manifest, plus what loading it found out.
struct Package {
  std::string Name;
  std::string Version;
  std::string Description;
  std::string Author;
  std::string Homepage;
  std::string InstallDir;
  std::string ScriptPath;
  std::vector<std::string> Dependencies;
  std::vector<std::string> PostInstall;
  std::vector<std::string> PreInstall;
  std::map<std::string, std::string> EnvVars;
  std::vector<std::string> Tags;
  std::string Checksum;
  bool Available = false;
  std::string AbsDir;
  std::string AbsScript;
};

// Reads the package folder at `folderPath` (named `folderName` in its
// listing). `via` is the folder's OS directory when it is held open: files
// under it are then reached through it.
base::Expected<Package> loadPackage(const std::string& folderPath, const std::string& folderName,
                                    const base::Directory& via = {});

// The manifest a package folder uses: "package.yaml" when it can be read at
// all, else "package.yml"; the path read and its bytes (past the size limit
// only far enough for decoding to refuse it).
struct ManifestFile {
  std::string path;
  std::string bytes;
};
base::Expected<ManifestFile> readManifestFile(const std::string& folderPath, const base::Directory& via = {});

// What loading adds to a decoded manifest: the folder name as the default
// name, the name in lower case, "install.sh" as the default script, and the
// absolute AbsDir and AbsScript.
base::Expected<void> settlePackage(Package& pkg, const std::string& folderPath, const std::string& folderName);

// The folder and the script both exist (following symbolic links).
bool isPackageAvailable(const Package& pkg, const base::Directory& via = {});

}  // namespace tolvik::registry
