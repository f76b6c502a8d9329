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

// The manifest a package folder uses: "package.yaml" when it can be read at
// all, else "package.yml"; the file's name and its bytes (past the size limit
// only far enough for decoding to refuse it). `folderPath` is reached through
// `via` (relative to it, when it holds a directory).
struct ManifestFile {
  std::string_view name;
  std::string bytes;
};
base::Expected<ManifestFile> readManifestFile(const std::string& folderPath, const base::Directory& via = {});

// What loading found out beyond the package (registry/manifest.h).
struct ManifestDetail;

// Reads the package folder `folderPath` (named `folderName` in its listing),
// reached through `via` as readManifestFile reaches it. Fills `detail` when
// given.
base::Expected<Package> loadPackage(const std::string& folderPath, const std::string& folderName,
                                    const base::Directory& via = {}, ManifestDetail* detail = nullptr);

// What loading adds to a decoded manifest: the folder name as the default
// name, the name in lower case, "install.sh" as the default script, and the
// absolute AbsDir and AbsScript.
base::Expected<void> settlePackage(Package& pkg, const std::string& folderPath, const std::string& folderName,
                                   const base::Directory& via = {});

// The folder and the script both exist (following symbolic links).
bool isPackageAvailable(const Package& pkg, const base::Directory& via = {});

}  // namespace tolvik::registry
