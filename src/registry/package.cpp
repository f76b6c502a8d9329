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
  std::string_view name = "package.yaml";
  auto bytes = via.readFile(base::joinPath(folderPath, name), enoughToRefuse);
  if (!bytes) {
    name = "package.yml";
    bytes = via.readFile(base::joinPath(folderPath, name), enoughToRefuse);
  }
  if (!bytes) return std::unexpected(bytes.error());
  return ManifestFile{name, std::move(*bytes)};
}

base::Expected<void> settlePackage(Package& pkg, const std::string& folderPath, const std::string& folderName,
                                   const base::Directory& via) {
  if (pkg.Name.empty()) pkg.Name = folderName;
  pkg.Name = base::toLower(pkg.Name);
  if (pkg.ScriptPath.empty()) pkg.ScriptPath = defaultScript;
  // Without a working directory a relative folder cannot be placed: the
  // folder is then skipped like one without a manifest.
  auto absDir = via.absolute(folderPath);
  if (!absDir) return std::unexpected(absDir.error());
  pkg.AbsDir = std::move(*absDir);
  pkg.AbsScript = base::joinPath(pkg.AbsDir, pkg.ScriptPath);
  return {};
}

base::Expected<Package> loadPackage(const std::string& folderPath, const std::string& folderName,
                                    const base::Directory& via, ManifestDetail* detail) {
  auto file = readManifestFile(folderPath, via);
  if (!file) return std::unexpected(file.error());
  if (detail != nullptr) detail->file = file->name;
  auto decoded = decodeManifestMarked(file->bytes);
  if (!decoded) {
    base::Error reason(decoded.error().message());
    if (detail != nullptr) detail->decodeError = std::move(decoded.error());
    return base::fail(std::move(reason));
  }
  auto settled = settlePackage(decoded->package, folderPath, folderName, via);
  if (!settled) return std::unexpected(settled.error());
  if (detail != nullptr) detail->marks = std::move(decoded->marks);
  return std::move(decoded->package);
}

bool isPackageAvailable(const Package& pkg, const base::Directory& via) {
  // A script found by a path that runs through the folder proves the folder
  // is there: the folder is looked at on its own only when the script lies
  // elsewhere.
  return (base::isBelow(pkg.AbsScript, pkg.AbsDir) || via.statOK(pkg.AbsDir)) && via.statOK(pkg.AbsScript);
}

}  // namespace tolvik::registry
