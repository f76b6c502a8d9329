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

// A directory held open, through which readFile and statOK reach the paths
// under it: the system then walks only the part of a path below the
// directory, which counts when thousands of files are read from one place.
// Results and messages are those of the plain functions (a message names the
// path as given); a path that does not lie under the directory is reached as
// they reach it, and so is every path by a Directory that holds none.
class Directory {
 public:
  Directory() = default;
  // `path` absolute and clean, as paths under it are compared with it byte for byte.
  static Expected<Directory> Open(const std::string& path);
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&&) = delete;
  ~Directory();

  Expected<std::string> readFile(const std::string& path, std::size_t limit = std::string::npos) const;
  bool statOK(const std::string& path) const;
  // open(2) of `path` with `flags`: a descriptor, or -1 with errno set.
  int open(const std::string& path, int flags) const;

 private:
  Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // The part of `path` below this directory, or nullptr when it lies elsewhere.
  const char* below(const std::string& path) const;

  int fd_ = -1;
  std::string path_;
};

constexpr std::size_t maxLineLength = 65535;

// Calls `onLine` for each line (without "\n" and a "\r" just before it); a last
// line without "\n" counts, also without a "\r" at its end. A line longer than maxLineLength bytes, or a read
// error, ends the reading silently.
void forEachLine(std::FILE* file, const std::function<void(std::string_view)>& onLine);

}  // namespace tolvik::base
