#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "osdetect/keyvalue.h"

// The os-release files that describe the running system.
namespace tolvik::osdetect {

// Detection files, in the order they are tried.
std::vector<std::string> defaultOSReleasePaths();

// The pairs of the first of `paths` that opens; "找不到 os-release 文件" when none does.
base::Expected<KeyValues> parseOSRelease(const std::vector<std::string>& paths = defaultOSReleasePaths());

}  // namespace tolvik::osdetect
