#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "registry/manifest.h"

// Checking a packages root for what would make a package vanish or fail on
// the target machine. Only reads: runs nothing from the packages and changes
// nothing.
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

// What checking one OS directory found, in package folder order.
struct DirReport {
  std::string name;
  std::size_t folders = 0;
  std::vector<Finding> findings;
};

// A name or path for a report line: as it stands, or quoted when it holds a
// control character (a finding takes one line).
std::string label(std::string_view text);

// The OS directories under the packages root: entries that are directories
// themselves (not links), in listing order. Fails when the root cannot be listed.
base::Expected<std::vector<std::string>> osDirNames(const std::string& root);

// Checks every package folder of the OS directory `name` under `root`.
DirReport checkOSDir(const std::string& root, const std::string& name);

}  // namespace tolvik::check
