#include "importer/resolve.h"

#include <algorithm>
#include <set>

#include "base/text.h"

namespace tolvik::importer {

namespace {

// A name one unit answers to, with the version it answers with.
struct Offer {
  std::size_t unit;
  std::string version;  // empty: an unversioned provide
  bool real;            // the unit's own name
};

class Index {
 public:
  explicit Index(const PackageSet& set) : set_(set) {
    for (std::size_t i = 0; i < set.units.size(); ++i) {
      const Unit& unit = set.units[i];
      offers_[unit.name].push_back({i, unit.version, true});
      for (const PackageMeta& file : unit.files) {
        for (const Relation& provide : file.provides)
          offers_[provide.name].push_back({i, provide.op == Op::Equal ? provide.version : "", false});
        for (const std::string& path : file.files) offers_[path].push_back({i, "", false});
      }
    }
  }

  const std::vector<Offer>* offers(const std::string& name) const {
    auto found = offers_.find(name);
    return found == offers_.end() ? nullptr : &found->second;
  }

  // Whether the offer meets the relation: a real package by its version; a
  // provide by its own version, or (RPM only) unversioned, by anything.
  bool meets(const Offer& offer, const Relation& relation) const {
    const Family family = set_.units[offer.unit].family;
    if (relation.op == Op::None) return true;
    if (offer.version.empty()) return !offer.real && family == Family::Rpm;
    return satisfies(family, relation, offer.version);
  }

 private:
  const PackageSet& set_;
  std::map<std::string, std::vector<Offer>> offers_;
};

// What one dependency group came to.
struct Choice {
  std::optional<std::size_t> unit;    // the unit chosen in the set
  bool met = false;                   // met by the set or the baseline
  std::optional<Offer> wrongVersion;  // a unit of the set that has the name, not the version
};

Choice choose(const Index& index, const Alternatives& group, const std::optional<Baseline>& baseline, Family family) {
  Choice choice;
  for (const Relation& relation : group) {
    if (const auto* offers = index.offers(relation.name)) {
      for (const Offer& offer : *offers) {
        if (index.meets(offer, relation)) return {offer.unit, true, std::nullopt};
        if (!choice.wrongVersion) choice.wrongVersion = offer;
      }
    }
    if (!baseline) continue;
    auto installed = baseline->find(relation.name);
    if (installed != baseline->end() && satisfies(family, relation, installed->second)) {
      choice.met = true;
      return choice;
    }
  }
  return choice;
}

// Names no list of installed packages can hold: files and RPM's soname and
// other generated requires. A baseline cannot say whether they are there.
bool checkable(const Alternatives& group) {
  return std::ranges::none_of(group, [](const Relation& relation) {
    return relation.name.starts_with("/") || relation.name.find('(') != std::string::npos;
  });
}

bool isRpmArch(std::string_view arch) {
  for (std::string_view known : {"x86_64", "aarch64", "noarch", "i386", "i686", "ppc64le", "s390x", "armv7hl",
                                 "loongarch64", "mips64el", "riscv64", "sw_64"})
    if (arch == known) return true;
  return false;
}

}  // namespace

base::Expected<Baseline> parseBaseline(std::string_view text) {
  Baseline baseline;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Only the ends are trimmed before the tab is looked for: a package
    // that is known but not installed has an empty version after it.
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.front() == ' ' || line.back() == '\r' || line.back() == ' ')) {
      if (line.front() == ' ')
        line.remove_prefix(1);
      else
        line.remove_suffix(1);
    }
    if (line.empty()) continue;
    if (auto tab = line.find('\t'); tab != std::string_view::npos) {
      std::string_view name = line.substr(0, tab), version = base::trimSpace(line.substr(tab + 1));
      name = name.substr(0, name.find(':'));
      if (!version.empty()) baseline[std::string(name)] = std::string(version);
      continue;
    }
    // name-version-release.arch: the architecture after the last ".", the
    // release and version before the last two "-".
    std::string_view nvr = line;
    if (auto dot = nvr.rfind('.'); dot != std::string_view::npos && isRpmArch(nvr.substr(dot + 1)))
      nvr = nvr.substr(0, dot);
    const std::size_t releaseDash = nvr.rfind('-');
    const std::size_t versionDash = releaseDash == std::string_view::npos || releaseDash == 0
                                        ? std::string_view::npos
                                        : nvr.rfind('-', releaseDash - 1);
    if (versionDash == std::string_view::npos || versionDash == 0)
      return base::fail("第 " + std::to_string(number) +
                        " 行既不是 dpkg-query -W 也不是 rpm -qa 的输出: " + std::string(line));
    baseline[std::string(nvr.substr(0, versionDash))] = std::string(nvr.substr(versionDash + 1));
  }
  return baseline;
}

base::Expected<Resolution> resolveSet(const PackageSet& set, const std::optional<Baseline>& baseline) {
  const Index index(set);
  Resolution resolution;
  resolution.needs.resize(set.units.size());
  std::set<std::string> assumed;
  for (std::size_t i = 0; i < set.units.size(); ++i) {
    const Unit& unit = set.units[i];
    for (const PackageMeta& file : unit.files) {
      for (const Alternatives& group : file.depends) {
        const Choice choice = choose(index, group, baseline, unit.family);
        auto& needs = resolution.needs[i];
        if (choice.unit) {
          if (*choice.unit != i && std::ranges::find(needs, *choice.unit) == needs.end()) needs.push_back(*choice.unit);
          continue;
        }
        if (choice.met) continue;
        const std::string wanted = alternativesText(unit.family, group);
        if (choice.wrongVersion) {
          const Unit& other = set.units[choice.wrongVersion->unit];
          return base::fail("版本约束无法满足: " + unit.name + " " + unit.version + " 需要 " + wanted + "，而导入的 " +
                            other.name + " 是 " + other.version);
        }
        if (baseline && checkable(group))
          return base::fail("依赖缺失: " + unit.name + " " + unit.version + " 需要 " + wanted +
                            "，导入的软件包和目标系统的基线中都没有");
        assumed.insert(wanted);
      }
    }
  }
  resolution.assumed.assign(assumed.begin(), assumed.end());
  return resolution;
}

}  // namespace tolvik::importer
