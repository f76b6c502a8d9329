#pragma once

#include <cstdio>
#include <map>
#include <string>

// Files of key=value lines, such as os-release.
namespace tolvik::osdetect {

using KeyValues = std::map<std::string, std::string>;

// key=value lines of an open file; never fails.
KeyValues parseKeyValueFile(std::FILE* file);

}  // namespace tolvik::osdetect
