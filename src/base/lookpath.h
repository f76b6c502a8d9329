#pragma once

#include <optional>
#include <string>
#include <string_view>

// Finding a program on the search path.
namespace tolvik::base {

// Search-path lookup: the first PATH entry holding an executable file of that
// name wins, and counts only when that entry is an absolute directory.
std::optional<std::string> lookPath(std::string_view name);

}  // namespace tolvik::base
