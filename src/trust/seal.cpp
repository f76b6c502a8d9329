#include "trust/seal.h"

#include <vector>

namespace tolvik::trust {
namespace {

// Links followed one after another before a path counts as a loop, as the
// kernel counts them.
constexpr int maxLinks = 40;

std::vector<std::string> elements(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

// Walks `target` from the folder `at`, replacing each link met by where it
// leads; false when the walk leaves the root or follows too many links.
bool follow(const Tree& tree, std::vector<std::string>& at, const std::string& target, int& links) {
  if (target.starts_with('/')) return false;
  for (const std::string& part : elements(target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    auto it = tree.find(joined(at));
    if (it == tree.end() || it->second.found.kind != Listed::Kind::Link) continue;
    if (++links > maxLinks) return false;
    at.pop_back();
    if (!follow(tree, at, it->second.found.target, links)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> resolveLink(const Tree& tree, const std::string& relPath) {
  std::vector<std::string> at = elements(relPath);
  at.pop_back();
  int links = 1;
  auto it = tree.find(relPath);
  if (it == tree.end() || !follow(tree, at, it->second.found.target, links)) return std::nullopt;
  return joined(at);
}

base::Expected<SumList> SealRoot(const Root& root, std::uint64_t serial, const std::string& expires) {
  auto tree = root.Scan("");
  if (!tree) return std::unexpected(tree.error());
  SumList list;
  list.serial = serial;
  list.expires = expires;
  for (const auto& [path, entry] : *tree) {
    if (path == "SHA256SUMS" || path == "SHA256SUMS.p7s") continue;
    if (entry.found.kind == Listed::Kind::Link && !resolveLink(*tree, path))
      return base::fail("链接指向软件包根目录之外或成环: " + root.path() + "/" + path + " -> " + entry.found.target);
    list.paths[path] = Listed{entry.found.kind, entry.found.sha256, entry.mode, entry.found.target};
  }
  return list;
}

}  // namespace tolvik::trust
