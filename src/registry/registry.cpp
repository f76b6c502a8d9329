#include "registry/registry.h"

#include "base/fs.h"
#include "base/parallel.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/text.h"
#include "registry/osdir.h"

namespace tolvik::registry {

namespace {

// What loading one package folder gave: the package, stored where the
// registry keeps it, or why it was skipped, and whether a manifest is there.
struct Loaded {
  base::Expected<std::unique_ptr<Package>> package;
  bool hasManifest = true;
};

// Fewer folders than this do not pay for starting a thread.
constexpr std::size_t foldersPerThread = 256;

// A folder whose manifest cannot be read may still hold one (a link to
// nowhere, an unreadable file): then a package was meant there.
bool holdsManifest(const base::Directory& osDir, const std::string& folder) {
  return osDir.holds(folder + "/package.yaml") || osDir.holds(folder + "/package.yml");
}

Loaded loadFolder(const base::Directory& osDir, const std::string& name, Availability availability,
                  const FolderVisitor& visitor, std::size_t index) {
  ManifestDetail detail;
  auto pkg = loadPackage(name, name, osDir, visitor.read ? &detail : nullptr);
  Loaded loaded;
  if (pkg) {
    if (availability == Availability::check) pkg->Available = isPackageAvailable(*pkg, osDir);
    loaded.package = std::make_unique<Package>(std::move(*pkg));
  } else {
    loaded.package = std::unexpected(std::move(pkg.error()));
    loaded.hasManifest = holdsManifest(osDir, name);
  }
  if (visitor.read) {
    const bool gives = loaded.package.has_value();
    visitor.read(index,
                 {name, gives ? loaded.package->get() : nullptr, detail, gives ? nullptr : &loaded.package.error()});
  }
  return loaded;
}

// Loads the folders on every core; the results are kept by the folder's place
// in the listing, so the registry is built in listing order whatever the
// thread timing.
std::vector<Loaded> loadFolders(const base::Directory& osDir, const std::vector<const base::DirEntry*>& folders,
                                Availability availability, const FolderVisitor& visitor) {
  std::vector<Loaded> loaded(folders.size());
  base::forEachIndex(folders.size(), foldersPerThread,
                     [&](std::size_t i) { loaded[i] = loadFolder(osDir, folders[i]->name, availability, visitor, i); });
  return loaded;
}

}  // namespace

base::Expected<Registry> loadOSDir(const base::Directory& osDir, Availability availability,
                                   const FolderVisitor& visitor) {
  auto entries = osDir.list();
  if (!entries) return std::unexpected(entries.error());
  std::vector<const base::DirEntry*> folders;
  for (const base::DirEntry& entry : *entries) {
    if (entry.isDir) folders.push_back(&entry);
  }
  if (visitor.listed) visitor.listed(folders.size());
  std::vector<Loaded> loaded = loadFolders(osDir, folders, availability, visitor);
  Registry registry;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto& pkg = loaded[i].package;
    if (!pkg) {  // a folder without a usable manifest is no package, but is remembered
      const std::string& name = folders[i]->name;
      registry.skipped.push_back(
          {name, base::joinPath(osDir.path(), name), std::move(pkg.error()), loaded[i].hasManifest});
      continue;
    }
    // Entries come in name order, so of two folders naming the same package the later one wins.
    std::unique_ptr<Package>& entry = registry.packages[(*pkg)->Name];
    if (entry) registry.hidden.push_back(std::move(entry));
    entry = std::move(*pkg);
  }
  return registry;
}

base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info, Availability availability) {
  auto osDir = findOSDir(packagesDir, info);
  if (!osDir) return base::failWrap("无法读取软件包根目录: ", std::move(osDir.error()));
  if (!*osDir) return Registry();
  const std::string& baseDir = (*osDir)->path;
  // Made absolute once here, so that loading a package asks for the working directory no more.
  auto held = base::Directory::Open(baseDir, base::absPath(baseDir).value_or(baseDir));
  if (!held) return base::failWrap("读取目录 " + baseDir + " 失败: ", held.error());
  auto registry = loadOSDir(*held, availability);
  if (!registry) return base::failWrap("读取目录 " + baseDir + " 失败: ", registry.error());
  registry->baseDir = baseDir;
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
