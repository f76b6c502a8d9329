#pragma once

// The checks of the files a package folder holds.
#include <string>

#include "base/fs.h"
#include "check/folder.h"

namespace tolvik::check {

// The install script: present, a regular file, readable by others, its text.
void inspectScript(Folder& folder, const std::string& absRoot, const base::Directory& via);
// Files inside the folder that the pre- and post-install commands run by name.
void inspectCommandFiles(Folder& folder);
// Symbolic links anywhere in the folder that lead out of it.
void inspectLinks(Folder& folder, const std::string& absRoot, const base::Directory& via);

}  // namespace tolvik::check
