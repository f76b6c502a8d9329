/*
 * Turns the resolved dependency graph into the list of package folders to write. Without a bundle,
 * stronglyConnected groups units that need each other in a cycle. addComponent then gives each
 * group one folder that installs all its members, plus a name-only folder for every member after
 * the first. With a bundle, one folder takes every unit. Folders are named by lower-cased unit
 * names, and dependencies and installedBy use that form.
 */
#include "importer/plan.h"

#include <algorithm>

#include "base/text.h"
#include "importer/graph.h"

namespace tolvik::importer {

namespace {

std::string folderName(const Unit& unit) { return base::toLower(unit.name); }

// Reads the summary of the unit's first file, so every unit must hold at least one file.
std::string summaryOf(const Unit& unit) { return unit.files.front().summary; }

std::string memberList(const PackageSet& set, const std::vector<std::size_t>& members) {
  std::string text;
  for (std::size_t member : members) text += (text.empty() ? "" : ", ") + set.units[member].name;
  return text;
}

// The folders of one component: the units' needs outside it become the
// first folder's dependencies.
void addComponent(const PackageSet& set, const Resolution& resolution, const std::vector<std::size_t>& component,
                  Plan& plan) {
  const Unit& lead = set.units[component.front()];
  Folder folder{folderName(lead), lead.version, summaryOf(lead), {}, component, {}};
  // Needs inside the component are dropped and each name is kept once. If Foo (the lead) and Bar
  // need each other and both need Baz, folder foo gets the single dependency baz.
  for (std::size_t member : component)
    for (std::size_t needed : resolution.needs[member]) {
      const std::string name = folderName(set.units[needed]);
      if (std::ranges::find(component, needed) == component.end() &&
          std::ranges::find(folder.dependencies, name) == folder.dependencies.end())
        folder.dependencies.push_back(name);
    }
  if (component.size() > 1) {
    folder.description =
        "互相依赖的 " + std::to_string(component.size()) + " 个软件包，一并安装: " + memberList(set, component);
    std::vector<std::string> names;
    for (std::size_t member : component) names.push_back(set.units[member].name);
    // merged lists the lower-cased folder name first, then the members' names as the packages
    // spell them, e.g. foo, Foo, Bar.
    names.insert(names.begin(), folder.name);
    plan.merged.push_back(std::move(names));
  }
  plan.folders.push_back(std::move(folder));
  for (std::size_t i = 1; i < component.size(); ++i) {
    const Unit& unit = set.units[component[i]];
    // Every member after the lead gets a folder that installs nothing, depends on the lead's
    // folder and names it in installedBy. So Bar becomes folder bar, pointing at foo.
    plan.folders.push_back({folderName(unit), unit.version, summaryOf(unit), {folderName(lead)}, {}, folderName(lead)});
  }
}

}  // namespace

Plan planFolders(const PackageSet& set, const Resolution& resolution, const std::optional<std::string>& bundle) {
  Plan plan;
  if (bundle) {
    std::vector<std::size_t> all(set.units.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    // The bundle folder has no version and no dependencies, because every unit of the set is its
    // member.
    plan.folders.push_back({base::toLower(*bundle),
                            "",
                            std::to_string(all.size()) + " 个软件包，一并安装: " + memberList(set, all),
                            {},
                            all,
                            {}});
    std::vector<std::string> names{plan.folders.front().name};
    for (const Unit& unit : set.units) names.push_back(unit.name);
    plan.merged.push_back(std::move(names));
    return plan;
  }
  for (const auto& component : stronglyConnected(resolution.needs)) addComponent(set, resolution, component, plan);
  return plan;
}

}  // namespace tolvik::importer
