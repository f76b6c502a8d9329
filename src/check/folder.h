#pragma once

// What the checks of one OS directory share: the package folders with what
// was read from them, and the checks of one folder on its own.
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "check/check.h"
#include "registry/manifest.h"

namespace tolvik::check {

// One package folder of the OS directory being checked.
struct Folder {
  std::string name;
  std::string path;                                   // as the user reaches it (root as given)
  std::string absPath;                                // absolute, cleaned
  std::string manifestPath;                           // the manifest read, as the user reaches it; empty when none
  std::optional<registry::DecodedManifest> manifest;  // settled like a loaded package
  std::vector<Finding> findings;
};

// The place of the top-level key `key` in the folder's manifest; none when not written.
registry::Mark keyMark(const Folder& folder, std::string_view key);

// Reads and checks the folder's manifest and everything it names on its own:
// keys, variables, the install script, the files commands run, links. `via`
// is the folder's OS directory when it is held open.
void inspectFolder(Folder& folder, const std::string& absRoot, const base::Directory& via = {});

}  // namespace tolvik::check
