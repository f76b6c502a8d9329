#include "check/check.h"

#include <algorithm>
#include <tuple>

#include "base/fs.h"
#include "base/parallel.h"
#include "base/path.h"
#include "base/quote.h"
#include "check/across.h"
#include "check/folder.h"

namespace tolvik::check {
namespace {

// Fewer folders than this do not pay for starting a thread.
constexpr std::size_t foldersPerThread = 128;

// Findings of one folder grouped by file, each file's in text order.
void sortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.path, a.mark.line, a.mark.column) < std::tie(b.path, b.mark.line, b.mark.column);
  });
}

}  // namespace

std::string label(std::string_view text) {
  const bool plain = std::ranges::none_of(text, [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
  });
  return plain ? std::string(text) : base::quote(text);
}

base::Expected<std::vector<std::string>> osDirNames(const std::string& root) {
  auto entries = base::readDir(root);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> names;
  for (const base::DirEntry& entry : *entries) {
    if (entry.isDir) names.push_back(entry.name);
  }
  return names;
}

DirReport checkOSDir(const std::string& root, const std::string& name) {
  DirReport report{name, 0, {}};
  const std::string dirPath = base::joinPath(root, name);
  const std::string absRoot = base::absPath(root).value_or(base::cleanPath(root));
  const std::string absDir = base::joinPath(absRoot, name);
  auto entries = base::readDir(absDir);
  if (!entries) {
    report.findings.push_back({Level::Error, dirPath, {}, "无法读取目录: " + entries.error().message()});
    return report;
  }
  std::vector<Folder> folders;
  for (const base::DirEntry& entry : *entries) {
    if (!entry.isDir) continue;
    Folder& folder = folders.emplace_back();
    folder.name = entry.name;
    folder.path = base::joinPath(dirPath, entry.name);
    folder.absPath = base::joinPath(absDir, entry.name);
  }
  // Each folder's own checks touch only that folder: they run on every core.
  const base::Directory held = base::Directory::Open(absDir).value_or(base::Directory());
  base::forEachIndex(folders.size(), foldersPerThread,
                     [&](std::size_t i) { inspectFolder(folders[i], absRoot, held); });
  inspectAcrossFolders(folders);
  report.folders = folders.size();
  for (Folder& folder : folders) {
    sortFindings(folder.findings);
    std::ranges::move(folder.findings, std::back_inserter(report.findings));
  }
  return report;
}

}  // namespace tolvik::check
