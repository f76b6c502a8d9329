#include "registry/package.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "registry/manifest.h"

namespace tolvik::registry {
namespace {

constexpr std::string_view defaultScript = "install.sh";

}  // namespace

base::Expected<ManifestFile> readManifestFile(const std::string& folderPath, const base::Directory& via) {
  constexpr std::size_t enoughToRefuse = maxManifestBytes + 1;
  std::string path = base::joinPath(folderPath, "package.yaml");
  auto bytes = via.readFile(path, enoughToRefuse);
  if (!bytes) {
    path = base::joinPath(folderPath, "package.yml");
    bytes = via.readFile(path, enoughToRefuse);
  }
  if (!bytes) return std::unexpected(bytes.error());
  return ManifestFile{std::move(path), std::move(*bytes)};
}

base::Expected<void> settlePackage(Package& pkg, const std::string& folderPath, const std::string& folderName) {
  if (pkg.Name.empty()) pkg.Name = folderName;
  pkg.Name = base::toLower(pkg.Name);
  if (pkg.ScriptPath.empty()) pkg.ScriptPath = defaultScript;
  // Without a working directory a relative folder cannot be placed: the
  // folder is then skipped like one without a manifest.
  auto absDir = base::absPath(folderPath);
  if (!absDir) return std::unexpected(absDir.error());
  pkg.AbsDir = std::move(*absDir);
  pkg.AbsScript = base::joinPath(pkg.AbsDir, pkg.ScriptPath);
  return {};
}

base::Expected<Package> loadPackage(const std::string& folderPath, const std::string& folderName,
                                    const base::Directory& via) {
  auto file = readManifestFile(folderPath, via);
  if (!file) return std::unexpected(file.error());
  auto pkg = decodeManifest(file->bytes);
  if (!pkg) return std::unexpected(pkg.error());
  auto settled = settlePackage(*pkg, folderPath, folderName);
  if (!settled) return std::unexpected(settled.error());
  return pkg;
}

bool isPackageAvailable(const Package& pkg, const base::Directory& via) {
  // A script found by a path that runs through the folder proves the folder
  // is there: the folder is looked at on its own only when the script lies
  // elsewhere.
  return (base::isBelow(pkg.AbsScript, pkg.AbsDir) || via.statOK(pkg.AbsDir)) && via.statOK(pkg.AbsScript);
}

}  // namespace tolvik::registry
