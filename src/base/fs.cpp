#include "base/fs.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/path.h"

namespace tolvik::base {
namespace {

// The system would see such a path cut short at the NUL, naming another file.
bool holdsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

Error notRegular(const std::string& path, const struct stat& status) {
  return S_ISDIR(status.st_mode) ? errnoError("read " + path, EISDIR) : Error("open " + path + ": not a regular file");
}

// An open regular file and the size it had when it was opened.
struct OpenFile {
  int fd = -1;
  std::size_t size = 0;
};

// A file to open: `name` relative to the directory `dirFd` (AT_FDCWD: the
// working directory). Messages name it by `path`, joined onto `dir` when that
// is given; the name is built only for a message.
struct FileAt {
  int dirFd;
  const char* name;
  std::string_view path;
  std::string_view dir = {};

  std::string shown() const { return dir.empty() ? std::string(path) : std::string(dir) + "/" + std::string(path); }
};

// Accepts only a regular file, and looks before opening: opening a device can
// have effects, and opening a FIFO releases a writer waiting on it. The open
// does not block and is checked again, in case the file was swapped meanwhile.
Expected<OpenFile> openRegular(const FileAt& file) {
  struct stat status {};
  if (fstatat(file.dirFd, file.name, &status, 0) != 0) return fail(errnoError("open " + file.shown(), errno));
  if (!S_ISREG(status.st_mode)) return fail(notRegular(file.shown(), status));
  int fd = openat(file.dirFd, file.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errnoError("open " + file.shown(), errno));
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    return fail(errnoError("stat " + file.shown(), error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return fail(notRegular(file.shown(), status));
  }
  return OpenFile{fd, static_cast<std::size_t>(status.st_size)};
}

ssize_t readRetrying(int fd, char* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

Expected<std::string> readFileAt(const FileAt& at, std::size_t limit) {
  auto file = openRegular(at);
  if (!file) return std::unexpected(file.error());
  std::string content;
  char buffer[1 << 16];
  // The size the file had when opened is read without asking for more; a
  // file that reports no size (as those of /proc do) is read to its end.
  while (content.size() < limit && (file->size == 0 || content.size() < file->size)) {
    ssize_t count = readRetrying(file->fd, buffer, std::min(sizeof buffer, limit - content.size()));
    if (count == 0) break;
    if (count < 0) {
      int error = errno;
      close(file->fd);
      return fail(errnoError("read " + at.shown(), error));
    }
    content.append(buffer, std::size_t(count));
  }
  close(file->fd);
  return content;
}

bool statAt(int dirFd, const char* name, const std::string& path, int flags = 0) {
  struct stat status {};
  return !holdsNul(path) && fstatat(dirFd, name, &status, flags) == 0;
}

}  // namespace

Expected<std::string> readFile(const std::string& path, std::size_t limit) {
  return readFileAt({AT_FDCWD, path.c_str(), path}, limit);
}

Expected<std::FILE*> openRegularFile(const std::string& path) {
  auto opened = openRegular({AT_FDCWD, path.c_str(), path});
  if (!opened) return std::unexpected(opened.error());
  std::FILE* file = fdopen(opened->fd, "r");
  if (file == nullptr) {
    int error = errno;
    close(opened->fd);
    return fail(errnoError("open " + path, error));
  }
  return file;
}

namespace {

// The entry's kind without following a symbolic link; nullopt when the entry
// has gone since the directory was read.
std::optional<bool> entryIsDir(int dirFd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status {};
  if (fstatat(dirFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return false;
  }
  return S_ISDIR(status.st_mode);
}

// The entries of the directory open as `fd`, which the reading takes over;
// messages name it `path`.
Expected<std::vector<DirEntry>> readDirFd(int fd, const std::string& path) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    return fail(errnoError("open " + path, error));
  }
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (auto isDir = entryIsDir(fd, *entry)) entries.push_back(DirEntry{std::string(name), *isDir});
  }
  int error = errno;
  closedir(dir);
  if (error != 0) return fail(errnoError("readdirent " + path, error));
  // std::string compares its bytes as unsigned values, like memcmp.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

Expected<std::vector<DirEntry>> readDir(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errnoError("open " + path, errno));
  return readDirFd(fd, path);
}

bool statOK(const std::string& path) { return statAt(AT_FDCWD, path.c_str(), path); }

Expected<Directory> Directory::Open(const std::string& path, std::string absolute) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errnoError("open " + path, errno));
  return Directory(fd, path, std::move(absolute));
}

Directory::Directory(Directory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shown_(std::move(other.shown_)), path_(std::move(other.path_)) {}

Directory::~Directory() {
  if (fd_ >= 0) close(fd_);
}

Expected<std::vector<DirEntry>> Directory::list() const {
  // A second descriptor for the reading, which closes it: the held one stays
  // for reaching the entries.
  const int fd = fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fd_ < 0 ? readDir(shown_) : fail(errnoError("open " + shown_, errno));
  return readDirFd(fd, shown_);
}

Expected<std::string> Directory::absolute(const std::string& path) const {
  if (fd_ < 0 || path.starts_with('/')) return absPath(path);
  std::string joined = joinPath(path_, path);
  return path_.starts_with('/') ? Expected<std::string>(std::move(joined)) : absPath(joined);
}

Directory::Reach Directory::reach(const std::string& path) const {
  if (fd_ < 0) return {AT_FDCWD, path.c_str()};
  if (!path.starts_with('/')) return {fd_, path.c_str()};
  return isBelow(path, path_) ? Reach{fd_, path.c_str() + path_.size() + 1} : Reach{AT_FDCWD, path.c_str()};
}

// A relative path reached through the directory is named joined onto it;
// every other path as it stands.
std::string_view Directory::namedUnder(const std::string& path) const {
  return fd_ >= 0 && !path.starts_with('/') ? std::string_view(path_) : std::string_view();
}

Expected<std::string> Directory::readFile(const std::string& path, std::size_t limit) const {
  const Reach at = reach(path);
  return readFileAt({at.dirFd, at.name, path, namedUnder(path)}, limit);
}

int Directory::open(const std::string& path, int flags) const {
  const Reach at = reach(path);
  return openat(at.dirFd, at.name, flags);
}

bool Directory::statOK(const std::string& path) const {
  const Reach at = reach(path);
  return statAt(at.dirFd, at.name, path);
}

bool Directory::holds(const std::string& path) const {
  const Reach at = reach(path);
  return statAt(at.dirFd, at.name, path, AT_SYMLINK_NOFOLLOW);
}

void forEachLine(std::FILE* file, const std::function<void(std::string_view)>& onLine) {
  std::string line;
  auto deliver = [&] {
    if (line.ends_with('\r')) line.pop_back();
    onLine(line);
    line.clear();
  };
  char buffer[1 << 16];
  for (;;) {
    std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
    std::string_view chunk(buffer, count);
    while (!chunk.empty()) {
      std::size_t newline = chunk.find('\n');
      std::string_view part = chunk.substr(0, newline);
      if (line.size() + part.size() > maxLineLength) return;  // a line this long ends the reading
      line += part;
      if (newline == std::string_view::npos) break;
      deliver();
      chunk.remove_prefix(newline + 1);
    }
    if (count < sizeof buffer) break;
  }
  if (std::ferror(file)) return;
  if (!line.empty()) deliver();
}

}  // namespace tolvik::base
