#include "importer/set.h"

#include <algorithm>
#include <map>

#include "importer/version.h"

namespace tolvik::importer {

namespace {

int compareVersions(Family family, std::string_view a, std::string_view b) {
  return family == Family::Deb ? compareDebVersions(a, b) : compareRpmVersions(a, b);
}

// "name version (file)", how a refused file is named.
std::string fileLabel(const PackageMeta& meta) {
  return meta.name + " " + meta.version + " (" + meta.path.substr(meta.path.rfind('/') + 1) + ")";
}

// Adds `meta` to the unit of its name: a newer version replaces what the unit
// held, an older one is refused, a second file for the same architecture too.
void addFile(Unit& unit, PackageMeta meta, std::vector<std::string>& refused) {
  if (unit.files.empty()) {
    unit.version = meta.version;
    unit.files.push_back(std::move(meta));
    return;
  }
  const int order = compareVersions(unit.family, meta.version, unit.version);
  if (order < 0) {
    refused.push_back(fileLabel(meta) + ": 有更新的版本 " + unit.version);
    return;
  }
  if (order > 0) {
    for (const PackageMeta& older : unit.files) refused.push_back(fileLabel(older) + ": 有更新的版本 " + meta.version);
    unit.files.clear();
    unit.version = meta.version;
  }
  const std::string arch = tolvikArch(unit.family, meta.arch);
  for (const PackageMeta& held : unit.files) {
    const std::string heldArch = tolvikArch(unit.family, held.arch);
    if (heldArch == arch || heldArch == "all" || arch == "all") {
      refused.push_back(fileLabel(meta) + ": 与 " + fileLabel(held) + " 重复");
      return;
    }
  }
  unit.files.push_back(std::move(meta));
}

// A name that can be a folder name and a word on the package tools' command
// lines as it is: a letter or digit first, then letters, digits and "._+~-"
// (what both families allow in package names). Anything else would reach
// paths or options, so such a file is left out.
bool isSafeName(std::string_view name) {
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (name.empty() || !alnum(name.front())) return false;
  return std::ranges::all_of(
      name, [&](char c) { return alnum(c) || std::string_view("._+~-").find(c) != std::string_view::npos; });
}

}  // namespace

std::string tolvikArch(Family family, std::string_view arch) {
  if (family == Family::Deb) {
    if (arch == "amd64" || arch == "arm64" || arch == "all") return std::string(arch);
    return "";
  }
  if (arch == "x86_64") return "amd64";
  if (arch == "aarch64") return "arm64";
  if (arch == "noarch") return "all";
  return "";
}

base::Expected<PackageSet> collectSet(std::vector<PackageMeta> read) {
  PackageSet set;
  std::map<std::string, Unit> byName;
  for (PackageMeta& meta : read) {
    if (meta.family != read.front().family) return base::fail("不能在一次导入中混合 .deb 和 .rpm 文件");
    if (!isSafeName(meta.name)) {
      set.refused.push_back(fileLabel(meta) + ": 软件包名不能用作文件夹名");
      continue;
    }
    if (tolvikArch(meta.family, meta.arch).empty()) {
      set.refused.push_back(fileLabel(meta) + ": 架构 " + meta.arch + " 既不是 amd64 也不是 arm64");
      continue;
    }
    Unit& unit = byName[meta.name];
    unit.name = meta.name;
    unit.family = meta.family;
    addFile(unit, std::move(meta), set.refused);
  }
  for (auto& [name, unit] : byName) {
    std::ranges::sort(unit.files, {}, &PackageMeta::arch);
    set.units.push_back(std::move(unit));
  }
  return set;
}

}  // namespace tolvik::importer
