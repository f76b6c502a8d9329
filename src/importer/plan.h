#pragma once

#include <optional>
#include <string>
#include <vector>

#include "importer/resolve.h"
#include "importer/set.h"

// Which package folders an import writes, and what each holds.
namespace tolvik::importer {

struct Folder {
  std::string name;  // folder name and manifest name, lower case
  std::string version, description;
  std::vector<std::string> dependencies;  // names of other folders
  std::vector<std::size_t> members;       // units its script installs; empty for a name-only folder
  std::string installedBy;                // a name-only folder: the folder that installs its package
};

struct Plan {
  std::vector<Folder> folders;  // in the order they are written
  // Each folder that installs several packages: its name, then the members.
  std::vector<std::vector<std::string>> merged;
};

// One folder per package; packages that depend on each other in a cycle share
// one folder, named after the first of them, and each of the others keeps a
// folder of its own name that depends on it and installs nothing. With
// `bundle`, one folder of that name installs the whole set.
Plan planFolders(const PackageSet& set, const Resolution& resolution, const std::optional<std::string>& bundle);

}  // namespace tolvik::importer
