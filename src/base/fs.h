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

// A directory held open, through which readFile, statOK and open reach the
// paths in it: a relative path is taken from the directory itself, and an
// absolute one that lies below it is reached through it too, so that the
// system walks only the part of each path below the directory, which counts
// when thousands of files are read from one place. Results and messages are
// those of the plain functions on the whole path (a relative path is named
// joined onto the directory's absolute path); an absolute path elsewhere is
// reached as they reach it, and so is every path by a Directory that holds
// none (a relative one then from the working directory).
class Directory {
 public:
  Directory() = default;
  // Opens the directory `path`, whose messages name it so; `absolute` is the
  // same directory's path absolute and clean, as paths under it are compared
  // with it byte for byte and relative paths are named by it.
  static Expected<Directory> Open(const std::string& path, std::string absolute);
  // `path` absolute and clean.
  static Expected<Directory> Open(const std::string& path) { return Open(path, path); }
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&&) = delete;
  ~Directory();

  // The directory's absolute path, as given when it was opened.
  const std::string& path() const { return path_; }
  // `path` made absolute: a relative one joined onto this directory (onto the
  // working directory by a Directory that holds none), cleaned.
  Expected<std::string> absolute(const std::string& path) const;
  // Its entries, as readDir gives them, read through the descriptor held.
  Expected<std::vector<DirEntry>> list() const;

  Expected<std::string> readFile(const std::string& path, std::size_t limit = std::string::npos) const;
  bool statOK(const std::string& path) const;
  // The entry `path` is there, taken without following a symbolic link.
  bool holds(const std::string& path) const;
  // open(2) of `path` with `flags`: a descriptor, or -1 with errno set.
  int open(const std::string& path, int flags) const;

 private:
  Directory(int fd, std::string shown, std::string path) : fd_(fd), shown_(std::move(shown)), path_(std::move(path)) {}
  // The descriptor and name to reach `path` by with the *at calls.
  struct Reach {
    int dirFd;
    const char* name;
  };
  Reach reach(const std::string& path) const;
  // The directory a message names `path` under; empty when it names the path as it stands.
  std::string_view namedUnder(const std::string& path) const;

  int fd_ = -1;
  std::string shown_;
  std::string path_;
};

constexpr std::size_t maxLineLength = 65535;

// Calls `onLine` for each line (without "\n" and a "\r" just before it); a last
// line without "\n" counts, also without a "\r" at its end. A line longer than maxLineLength bytes, or a read
// error, ends the reading silently.
void forEachLine(std::FILE* file, const std::function<void(std::string_view)>& onLine);

}  // namespace tolvik::base
