#pragma once

// What the checks of one OS directory share: the package folders with what
// was read from them, and the checks of one folder and of its files.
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
  std::string path;           // as the user reaches it (root as given)
  std::string absPath;        // absolute, cleaned
  std::string manifestPath;   // the manifest read, as the user reaches it; empty when none
  std::optional<registry::DecodedManifest> manifest;  // settled like a loaded package
  std::vector<Finding> findings;
};

// The place of the top-level key `key` in the folder's manifest; none when not written.
registry::Mark keyMark(const Folder& folder, std::string_view key);

// Reads and checks the folder's manifest and everything it names on its own:
// keys, variables, the install script, the files commands run, links. `via`
// is the folder's OS directory when it is held open.
void inspectFolder(Folder& folder, const std::string& absRoot, const base::Directory& via = {});

// The install script: present, a regular file, readable by others, its text.
void inspectScript(Folder& folder, const std::string& absRoot);
// Files inside the folder that the pre- and post-install commands run by name.
void inspectCommandFiles(Folder& folder);
// Symbolic links anywhere in the folder that lead out of it.
void inspectLinks(Folder& folder, const std::string& absRoot);

// Dependencies that name no usable package, cycles, and names given by two folders.
void inspectAcrossFolders(std::vector<Folder>& folders);

}  // namespace tolvik::check
