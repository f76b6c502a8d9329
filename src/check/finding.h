#pragma once

// One problem that checking a packages root found.
#include <string>
#include <string_view>

#include "registry/manifest.h"

namespace tolvik::check {

enum class Level { Error, Warning };

// One problem. `path` is the file or folder as the user reaches it: the
// packages root as given, joined with the place under it. A mark with line 0
// gives no place; one with column 0 gives the line alone.
struct Finding {
  Level level = Level::Error;
  std::string path;
  registry::Mark mark;
  std::string message;
};

// A name or path for a report line: as it stands, or quoted when it holds a
// control character (a finding takes one line).
std::string label(std::string_view text);

}  // namespace tolvik::check
