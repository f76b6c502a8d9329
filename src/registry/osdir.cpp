#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "registry/registry.h"

namespace tolvik::registry {
namespace {

// Names of the entries that are directories themselves (not links to one), in listing order.
std::vector<std::string> directoryNames(const std::vector<base::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const base::DirEntry& entry : entries) {
    if (entry.isDir) names.push_back(entry.name);
  }
  return names;
}

// The first candidate whose lower-cased name begins the lower-cased ID, or begins with it.
const std::string* firstPrefixFit(const std::vector<std::string>& candidates, const std::string& id) {
  const std::string lowerID = base::toLower(id);
  for (const std::string& candidate : candidates) {
    const std::string lower = base::toLower(candidate);
    if (lowerID.starts_with(lower) || lower.starts_with(lowerID)) return &candidate;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> findOSDir(const std::string& packagesDir, const osdetect::OSInfo& info) {
  auto entries = base::readDir(packagesDir);
  if (!entries) return std::nullopt;
  const std::vector<std::string> candidates = directoryNames(*entries);
  std::string matched = info.MatchesID(candidates);
  if (!matched.empty()) return base::joinPath(packagesDir, matched);
  if (const std::string* fit = firstPrefixFit(candidates, info.ID)) return base::joinPath(packagesDir, *fit);
  return std::nullopt;
}

}  // namespace tolvik::registry
