#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvik::base {

// Reads a whole regular file, as long as it was when opened, or only its
// first `limit` bytes when it is longer. Anything that is not a regular file
// (a directory, a FIFO, a device) fails without blocking.
Expected<std::string> readFile(const std::string& path, std::size_t limit = std::string::npos);

// Opens a regular file for reading (close-on-exec); fails without blocking on
// anything else.
Expected<std::FILE*> openRegularFile(const std::string& path);

struct DirEntry {
  std::string name;
  bool isDir = false;  // taken without following symbolic links
};

// Entries ascending by name, byte by byte; "." and ".." left out.
Expected<std::vector<DirEntry>> readDir(const std::string& path);

// File status following symbolic links succeeds.
bool statOK(const std::string& path);

constexpr std::size_t maxLineLength = 65535;

// Calls `onLine` for each line (without "\n" and a "\r" just before it); a last
// line without "\n" counts, also without a "\r" at its end. A line longer than maxLineLength bytes, or a read
// error, ends the reading silently.
void forEachLine(std::FILE* file, const std::function<void(std::string_view)>& onLine);

}  // namespace tolvik::base
