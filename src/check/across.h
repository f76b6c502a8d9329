#pragma once

// The checks that look at several package folders of one OS directory at once.
#include <string>
#include <vector>

#include "check/folder.h"
#include "registry/registry.h"

namespace tolvik::check {

// Dependencies that name no usable package, cycles, and names given by two
// folders, in the folders whose manifest was read and the registry loaded
// from them; `dirPath` is the OS directory as the user reaches it.
void inspectAcrossFolders(std::vector<Folder>& folders, const registry::Registry& registry, const std::string& dirPath);

}  // namespace tolvik::check
