#pragma once

// The checks that look at several package folders of one OS directory at once.
#include <vector>

#include "check/folder.h"

namespace tolvik::check {

// Dependencies that name no usable package, cycles, and names given by two folders.
void inspectAcrossFolders(std::vector<Folder>& folders);

}  // namespace tolvik::check
