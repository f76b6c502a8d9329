#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "importer/plan.h"

// The files of one package folder that import writes.
namespace tolvik::importer {

// The manifest's first line: a folder whose manifest starts with it was made
// by import, and only such folders are ever replaced.
inline constexpr std::string_view importMarker = "# tolvik import";

struct FolderContent {
  std::string name;
  std::map<std::string, std::string> texts;   // file name to contents: the manifest and install.sh
  std::map<std::string, std::string> copies;  // file name to the package file it is copied from
};

// `sums` holds the SHA-256 (hex) of each package file, by path.
FolderContent folderContent(const Folder& folder, const PackageSet& set,
                            const std::map<std::string, std::string>& sums);

// A YAML double-quoted scalar holding `text`; invalid UTF-8 becomes U+FFFD.
std::string yamlQuoted(std::string_view text);

// A bash word that stands for `text` exactly.
std::string shellQuoted(std::string_view text);

}  // namespace tolvik::importer
