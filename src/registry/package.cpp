#include "registry/package.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "registry/manifest.h"

namespace tolvik::registry {
namespace {

constexpr std::string_view defaultScript = "install.sh";

// "package.yaml" when it can be read at all, else "package.yml". A file past
// the size limit is read only far enough for decoding to refuse it.
base::Expected<std::string> readManifest(const std::string& folderPath) {
  constexpr std::size_t enoughToRefuse = maxManifestBytes + 1;
  auto bytes = base::readFile(base::joinPath(folderPath, "package.yaml"), enoughToRefuse);
  if (bytes) return bytes;
  return base::readFile(base::joinPath(folderPath, "package.yml"), enoughToRefuse);
}

}  // namespace

base::Expected<Package> loadPackage(const std::string& folderPath, const std::string& folderName) {
  auto bytes = readManifest(folderPath);
  if (!bytes) return std::unexpected(bytes.error());
  auto pkg = decodeManifest(*bytes);
  if (!pkg) return pkg;
  if (pkg->Name.empty()) pkg->Name = folderName;
  pkg->Name = base::toLower(pkg->Name);
  if (pkg->ScriptPath.empty()) pkg->ScriptPath = defaultScript;
  // Without a working directory a relative folder cannot be placed: the
  // folder is then skipped like one without a manifest.
  auto absDir = base::absPath(folderPath);
  if (!absDir) return std::unexpected(absDir.error());
  pkg->AbsDir = std::move(*absDir);
  pkg->AbsScript = base::joinPath(pkg->AbsDir, pkg->ScriptPath);
  return pkg;
}

bool isPackageAvailable(const Package& pkg) { return base::statOK(pkg.AbsDir) && base::statOK(pkg.AbsScript); }

}  // namespace tolvik::registry
