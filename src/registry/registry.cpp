#include "registry/registry.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace tolvik::registry {

base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info) {
  Registry registry;
  registry.osInfo = &info;
  std::optional<std::string> osDir = findOSDir(packagesDir, info);
  if (!osDir) return registry;
  registry.baseDir = std::move(*osDir);

  auto entries = base::readDir(registry.baseDir);
  if (!entries) return base::failWrap("读取目录 " + registry.baseDir + " 失败: ", entries.error());
  // Made absolute once here, so that loading a package asks for the working directory no more.
  const std::string folderRoot = base::absPath(registry.baseDir).value_or(registry.baseDir);
  for (const base::DirEntry& entry : *entries) {
    if (!entry.isDir) continue;
    auto pkg = loadPackage(base::joinPath(folderRoot, entry.name), entry.name);
    if (!pkg) continue;  // a folder without a usable manifest is no package
    pkg->Available = isPackageAvailable(*pkg);
    // Entries come in name order, so of two folders naming the same package the later one wins.
    auto stored = std::make_unique<Package>(std::move(*pkg));
    registry.packages.insert_or_assign(stored->Name, std::move(stored));
  }
  return registry;
}

base::Expected<const Package*> Registry::Get(std::string_view name) const {
  const std::string key = base::toLower(name);
  if (auto exact = packages.find(key); exact != packages.end()) return exact->second.get();
  for (const auto& [packageName, pkg] : packages) {
    if (packageName.find(key) != std::string::npos) return pkg.get();
  }
  return base::fail("软件包 [" + std::string(name) + "] 不存在");
}

// The map keeps its keys in byte order, which is the order by Name.
std::vector<const Package*> Registry::List() const {
  std::vector<const Package*> list;
  list.reserve(packages.size());
  for (const auto& entry : packages) list.push_back(entry.second.get());
  return list;
}

}  // namespace tolvik::registry
