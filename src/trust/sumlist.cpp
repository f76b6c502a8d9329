#include "trust/sumlist.h"

namespace tolvik::trust {

base::Expected<void> matchListed(const SumList& list, const std::string& relPath, const Found& found) {
  auto it = list.paths.find(relPath);
  if (it == list.paths.end()) return base::fail("文件不在签名清单中: " + relPath);
  const Listed& listed = it->second;
  if (listed.kind != found.kind) return base::fail("文件类型与签名清单不符: " + relPath);
  bool same = listed.kind == Listed::Kind::File ? listed.sha256 == found.sha256 : listed.target == found.target;
  if (!same) return base::fail("文件内容与签名清单不符: " + relPath);
  return {};
}

std::vector<std::string> listedUnder(const SumList& list, const std::string& relDir) {
  std::string prefix = relDir + "/";
  std::vector<std::string> paths;
  for (auto it = list.paths.lower_bound(prefix); it != list.paths.end() && it->first.starts_with(prefix); ++it)
    paths.push_back(it->first);
  return paths;
}

base::Error missingListed(const std::string& relPath) { return base::Error("签名清单中的文件不存在: " + relPath); }

}  // namespace tolvik::trust
