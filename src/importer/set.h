#pragma once

#include <string>
#include <vector>

#include "importer/meta.h"

// The packages of one import: each name once, with its files for every
// architecture tolvik runs on.
namespace tolvik::importer {

// tolvik's name for the architecture a package file is built for ("amd64",
// "arm64"), "all" for one that runs on any, or empty for one it cannot install.
std::string tolvikArch(Family family, std::string_view arch);

// One package of the set: the newest version found, one file per architecture.
struct Unit {
  std::string name;  // as the package names itself
  std::string version;
  Family family = Family::Deb;
  std::vector<PackageMeta> files;  // sorted by architecture; "all" alone when it runs anywhere
};

struct PackageSet {
  std::vector<Unit> units;           // sorted by name
  std::vector<std::string> refused;  // "file: reason", for files left out
};

// Groups what was read: files for no known architecture and older versions of
// a name are left out with a reason. Mixing .deb and .rpm files fails.
base::Expected<PackageSet> collectSet(std::vector<PackageMeta> read);

}  // namespace tolvik::importer
