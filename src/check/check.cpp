#include "check/check.h"

#include <algorithm>
#include <tuple>

#include "base/fs.h"
#include "base/path.h"
#include "check/across.h"
#include "check/folder.h"

namespace tolvik::check {
namespace {

// Findings of one folder grouped by file, each file's in text order.
void sortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.path, a.mark.line, a.mark.column) < std::tie(b.path, b.mark.line, b.mark.column);
  });
}

}  // namespace

base::Expected<std::vector<std::string>> osDirNames(const std::string& root) {
  auto entries = base::readDir(root);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> names;
  for (const base::DirEntry& entry : *entries) {
    if (entry.isDir) names.push_back(entry.name);
  }
  return names;
}

// A folder the registry skipped before its manifest could be read: none is
// there, or the one there cannot be read.
Finding DirReport::unread(const registry::SkippedFolder& folder) const {
  const std::string path = base::joinPath(path_, folder.folder);
  if (folder.hasManifest) return {Level::Error, path, {}, "清单无法读取: " + folder.reason.message()};
  return {Level::Warning, path, {}, "没有 package.yaml 或 package.yml，这个文件夹不会作为软件包加载"};
}

void DirReport::forEachFinding(const std::function<void(const Finding&)>& use) const {
  if (unlisted_) return use(*unlisted_);
  auto read = read_.begin();
  auto skipped = registry_.Skipped().begin();
  for (std::size_t index = 0; index < folders_; ++index) {
    if (read == read_.end() || read->index != index) {
      use(unread(*skipped++));  // every folder that gives no package is skipped, in listing order
      continue;
    }
    for (const Finding& finding : read->findings) use(finding);
    if (!read->manifest) ++skipped;
    ++read;
  }
}

DirReport checkOSDir(const std::string& root, const std::string& name) {
  DirReport report;
  report.name_ = name;
  report.path_ = base::joinPath(root, name);
  const DirPlaces places{report.path_, base::absPath(root).value_or(base::cleanPath(root))};
  const std::string absDir = base::joinPath(places.absRoot, name);
  auto held = base::Directory::Open(absDir);
  if (!held) {
    report.unlisted_ = Finding{Level::Error, report.path_, {}, "无法读取目录: " + held.error().message()};
    return report;
  }
  // Each folder's own checks touch only that folder: they run as loading reads it, on every core.
  std::vector<std::unique_ptr<Folder>> slots;
  const registry::FolderVisitor visitor{[&](std::size_t count) { slots.resize(count); },
                                        [&](std::size_t index, const registry::FolderRead& read) {
                                          slots[index] = inspectFolder(read, places, *held);
                                          if (slots[index]) slots[index]->index = index;
                                        }};
  auto loaded = registry::loadOSDir(*held, registry::Availability::skip, visitor);
  if (!loaded) {
    report.unlisted_ = Finding{Level::Error, report.path_, {}, "无法读取目录: " + loaded.error().message()};
    return report;
  }
  report.folders_ = slots.size();
  report.read_.reserve(std::ranges::count_if(slots, [](const auto& slot) { return slot != nullptr; }));
  for (std::unique_ptr<Folder>& slot : slots) {
    if (slot) report.read_.push_back(std::move(*slot));
  }
  inspectAcrossFolders(report.read_, *loaded, report.path_);
  for (Folder& folder : report.read_) sortFindings(folder.findings);
  report.registry_ = std::move(*loaded);
  return report;
}

}  // namespace tolvik::check
