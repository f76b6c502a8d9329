#pragma once

// What the checks of one OS directory share: the package folders with what
// was read from them, and the checks of one folder on its own.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/fs.h"
#include "check/finding.h"
#include "registry/manifest.h"
#include "registry/registry.h"

namespace tolvik::check {

// The package a folder gives, with where the parts of its manifest stand.
struct FolderManifest {
  const registry::Package& package;  // where the registry keeps it
  registry::ManifestMarks marks;
};

// One package folder of the OS directory being checked whose manifest could be read.
struct Folder {
  std::size_t index = 0;  // its place in the listing
  std::string name;
  std::string path;                          // as the user reaches it (root as given)
  std::string manifestPath;                  // the manifest read, as the user reaches it
  std::unique_ptr<FolderManifest> manifest;  // null when the manifest gives no package
  std::vector<Finding> findings;
};

// The places of the OS directory being checked.
struct DirPlaces {
  std::string shown;    // as the user reaches it (root as given)
  std::string absRoot;  // the packages root, absolute and clean
};

// The place of the top-level key `key` in the folder's manifest; none when not written.
registry::Mark keyMark(const Folder& folder, std::string_view key);

// The folder as loading read it, with the checks of its manifest and of
// everything it names on its own: keys, variables, the install script, the
// files commands run, links. Null when no manifest could be read. `via` is
// the OS directory held open.
std::unique_ptr<Folder> inspectFolder(const registry::FolderRead& read, const DirPlaces& dir,
                                      const base::Directory& via);

}  // namespace tolvik::check
