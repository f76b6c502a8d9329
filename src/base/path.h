#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolvik::base {

// Lexical cleaning: one "/" between elements, no "." elements, "x/.." removed,
// "/.." at the root removed, no trailing "/" but for the root, "" becomes ".".
std::string cleanPath(std::string_view path);
// Joins the elements with "/" (leading empty elements skipped) and cleans the result.
std::string joinPath(std::string_view a, std::string_view b);
// `path` names something strictly inside `dir`, compared as written (both
// clean): "/a/b/c" is below "/a/b", "/a/bc" and "/a/b" are not.
bool isBelow(std::string_view path, std::string_view dir);
// The folder `path` is in, as written: all before its last "/" ("/" for
// "/x", "." when it has no "/"). `path` names a file, without a trailing "/".
std::string parentDir(std::string_view path);
// A relative path is joined onto the current working directory.
Expected<std::string> absPath(std::string_view path);

}  // namespace tolvik::base
