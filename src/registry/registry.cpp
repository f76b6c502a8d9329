#include "registry/registry.h"

#include <sys/stat.h>

#include "base/fs.h"
#include "base/parallel.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/text.h"
#include "registry/osdir.h"

namespace tolvik::registry {

namespace {

// What loading one package folder gave: the package, stored where the
// registry keeps it, or why it was skipped.
using Loaded = base::Expected<std::unique_ptr<Package>>;

// Fewer folders than this do not pay for starting a thread.
constexpr std::size_t foldersPerThread = 256;

// Loads the folders on every core; the results are kept by the folder's place
// in the listing, so the registry is built in listing order whatever the
// thread timing.
std::vector<std::optional<Loaded>> loadFolders(const std::string& folderRoot, const base::Directory& osDir,
                                               const std::vector<const base::DirEntry*>& folders,
                                               Availability availability) {
  std::vector<std::optional<Loaded>> loaded(folders.size());
  base::forEachIndex(folders.size(), foldersPerThread, [&](std::size_t i) {
    auto pkg = loadPackage(base::joinPath(folderRoot, folders[i]->name), folders[i]->name, osDir);
    if (!pkg) {
      loaded[i] = std::unexpected(std::move(pkg.error()));
      return;
    }
    if (availability == Availability::check) pkg->Available = isPackageAvailable(*pkg, osDir);
    loaded[i] = std::make_unique<Package>(std::move(*pkg));
  });
  return loaded;
}

bool holdsManifest(const std::string& folderPath) {
  struct stat status {};
  return lstat(base::joinPath(folderPath, "package.yaml").c_str(), &status) == 0 ||
         lstat(base::joinPath(folderPath, "package.yml").c_str(), &status) == 0;
}

}  // namespace

base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info, Availability availability) {
  Registry registry;
  auto osDir = findOSDir(packagesDir, info);
  if (!osDir) return base::failWrap("无法读取软件包根目录: ", std::move(osDir.error()));
  if (!*osDir) return registry;
  registry.baseDir = std::move(**osDir);

  auto entries = base::readDir(registry.baseDir);
  if (!entries) return base::failWrap("读取目录 " + registry.baseDir + " 失败: ", entries.error());
  // Made absolute once here, so that loading a package asks for the working directory no more.
  const std::string folderRoot = base::absPath(registry.baseDir).value_or(registry.baseDir);
  std::vector<const base::DirEntry*> folders;
  for (const base::DirEntry& entry : *entries) {
    if (entry.isDir) folders.push_back(&entry);
  }
  // Held open so that each package's files are reached from it; without it
  // (no descriptor to spare) they are reached by their whole paths.
  const base::Directory held = base::Directory::Open(folderRoot).value_or(base::Directory());
  std::vector<std::optional<Loaded>> loaded = loadFolders(folderRoot, held, folders, availability);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    Loaded& pkg = *loaded[i];
    if (!pkg) {  // a folder without a usable manifest is no package, but is remembered
      const std::string path = base::joinPath(folderRoot, folders[i]->name);
      registry.skipped.push_back({folders[i]->name, path, std::move(pkg.error()), holdsManifest(path)});
      continue;
    }
    // Entries come in name order, so of two folders naming the same package the later one wins.
    const std::string& name = (*pkg)->Name;
    registry.packages.insert_or_assign(name, std::move(*pkg));
  }
  return registry;
}

namespace {

constexpr std::size_t maxHints = 5;

// Names and paths in these messages come from the command line or from the
// packages root; written visibly, a line break in one cannot start a line of
// its own in the report.
base::Error missing(std::string_view name) { return base::Error("软件包 [" + base::visible(name) + "] 不存在"); }

base::Error broken(std::string_view name, const SkippedFolder& folder) {
  return base::Error::wrap("软件包 [" + base::visible(name) + "] 的清单无法使用 (" + base::visible(folder.path) + "): ",
                           folder.reason);
}

}  // namespace

const Package* Registry::exact(const std::string& key) const {
  auto found = packages.find(key);
  return found == packages.end() ? nullptr : found->second.get();
}

// A skipped folder stands for the package its name would have given, so that
// a broken manifest does not read as a missing package.
const SkippedFolder* Registry::skippedAs(const std::string& key, bool withManifestOnly) const {
  for (const SkippedFolder& folder : skipped) {
    if (withManifestOnly && !folder.hasManifest) continue;
    if (base::toLower(folder.folder) == key) return &folder;
  }
  return nullptr;
}

base::Expected<const Package*> Registry::Get(std::string_view name) const {
  const std::string key = base::toLower(name);
  if (const Package* pkg = exact(key)) return pkg;
  // The folder meant by the name comes before another package that merely contains it.
  if (const SkippedFolder* folder = skippedAs(key, true)) return base::fail(broken(name, *folder));
  for (const auto& [packageName, pkg] : packages) {
    if (packageName.find(key) != std::string::npos) return pkg.get();
  }
  if (const SkippedFolder* folder = skippedAs(key)) return base::fail(broken(name, *folder));
  return base::fail(missing(name));
}

base::Expected<const Package*> Registry::Find(std::string_view name) const {
  const std::string key = base::toLower(name);
  if (const Package* pkg = exact(key)) return pkg;
  if (const SkippedFolder* folder = skippedAs(key)) return base::fail(broken(name, *folder));
  const std::string hint = containingHint(key);
  if (hint.empty()) return base::fail(missing(name));
  return base::fail(missing(name).message() + "\n" + hint);
}

// "提示: 名称中含有 KEY 的软件包: a, b, …", naming at most a few in name order;
// empty when no name contains the key.
std::string Registry::containingHint(const std::string& key) const {
  if (key.empty()) return {};
  std::string names;
  std::size_t count = 0;
  for (const auto& entry : packages) {
    if (entry.first.find(key) == std::string::npos) continue;
    if (count == maxHints) {
      names += ", …";
      break;
    }
    names += (count++ == 0 ? "" : ", ") + base::visible(entry.first);
  }
  if (names.empty()) return {};
  return "提示: 名称中含有 " + base::visible(key) + " 的软件包: " + names;
}

// The map keeps its keys in byte order, which is the order by Name.
std::vector<const Package*> Registry::List() const {
  std::vector<const Package*> list;
  list.reserve(packages.size());
  for (const auto& entry : packages) list.push_back(entry.second.get());
  return list;
}

}  // namespace tolvik::registry
