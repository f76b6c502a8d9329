#include "importer/write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fs.h"
#include "base/path.h"

namespace tolvik::importer {

namespace {

// Folders being written start with this; a listing never loads them as
// packages for long, and the next import removes any that were left.
constexpr std::string_view scratchPrefix = ".tolvik-import-";

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

base::Expected<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return std::unexpected(base::errnoError("write " + path, errno));
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return {};
}

base::Expected<void> writeText(const std::string& path, std::string_view text, mode_t mode) {
  Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
  if (out.fd < 0) return std::unexpected(base::errnoError("open " + path, errno));
  if (::fchmod(out.fd, mode) != 0) return std::unexpected(base::errnoError("chmod " + path, errno));
  return writeAll(out.fd, text, path);
}

// Reads up to `size` bytes; fewer only at the end of the file.
base::Expected<std::size_t> readSome(int fd, char* buffer, std::size_t size, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(base::errnoError("read " + path, errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

base::Expected<void> copyFile(const std::string& from, const std::string& to) {
  Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected(base::errnoError("open " + from, errno));
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (out.fd < 0) return std::unexpected(base::errnoError("open " + to, errno));
  std::string buffer(1 << 16, '\0');
  for (;;) {
    auto got = readSome(in.fd, buffer.data(), buffer.size(), from);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return {};
    if (auto written = writeAll(out.fd, std::string_view(buffer.data(), *got), to); !written) return written;
  }
}

// Whether two files hold the same bytes; a file that cannot be read differs.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || sa.st_size != sb.st_size)
    return false;
  Fd fa{::open(a.c_str(), O_RDONLY | O_CLOEXEC)}, fb{::open(b.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fa.fd < 0 || fb.fd < 0) return false;
  std::string ba(1 << 16, '\0'), bb(1 << 16, '\0');
  for (;;) {
    auto ga = readSome(fa.fd, ba.data(), ba.size(), a), gb = readSome(fb.fd, bb.data(), bb.size(), b);
    if (!ga || !gb || *ga != *gb || ba.compare(0, *ga, bb, 0, *gb) != 0) return false;
    if (*ga == 0) return true;
  }
}

bool sameText(const std::string& path, const std::string& text, mode_t mode) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 07777) != mode) return false;
  auto bytes = base::readFile(path);
  return bytes && *bytes == text;
}

// Whether the folder already holds exactly `content`, and nothing else.
bool holds(const std::string& folder, const FolderContent& content) {
  auto entries = base::readDir(folder);
  if (!entries || entries->size() != content.texts.size() + content.copies.size()) return false;
  for (const auto& [name, text] : content.texts)
    if (!sameText(folder + "/" + name, text, name == "install.sh" ? 0755 : 0644)) return false;
  for (const auto& [name, source] : content.copies)
    if (!sameFile(source, folder + "/" + name)) return false;
  return true;
}

// Removes a folder of plain files, as import writes them.
void removeFlat(const std::string& folder) {
  if (auto entries = base::readDir(folder))
    for (const base::DirEntry& entry : *entries) ::unlink((folder + "/" + entry.name).c_str());
  ::rmdir(folder.c_str());
}

base::Expected<void> fill(const std::string& scratch, const FolderContent& content) {
  for (const auto& [name, text] : content.texts)
    if (auto written = writeText(scratch + "/" + name, text, name == "install.sh" ? 0755 : 0644); !written)
      return written;
  for (const auto& [name, source] : content.copies)
    if (auto copied = copyFile(source, scratch + "/" + name); !copied) return copied;
  return {};
}

// Moves the finished scratch folder to `target`: swapped with the old folder
// in one step when there is one, so the name never points at nothing.
base::Expected<void> swapIn(const std::string& scratch, const std::string& target, bool exists) {
  if (!exists) {
    if (::rename(scratch.c_str(), target.c_str()) != 0)
      return std::unexpected(base::errnoError("rename " + scratch, errno));
    return {};
  }
  if (::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    removeFlat(scratch);  // now the old folder
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(base::errnoError("rename " + scratch, errno));
  // A file system without the exchange (FAT on a stick): the old folder
  // moves aside under a scratch name first, and comes back if the new one
  // cannot take its place.
  const std::string aside = scratch + "-old";
  if (::rename(target.c_str(), aside.c_str()) != 0) return std::unexpected(base::errnoError("rename " + target, errno));
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    const int error = errno;
    (void)::rename(aside.c_str(), target.c_str());  // the original error is the one to report
    return std::unexpected(base::errnoError("rename " + scratch, error));
  }
  removeFlat(aside);
  return {};
}

}  // namespace

bool madeByImport(const std::string& folder) {
  auto manifest = base::readFile(folder + "/package.yaml", importMarker.size());
  return manifest && *manifest == importMarker;
}

base::Expected<void> removeLeftovers(const std::string& osDir) {
  auto entries = base::readDir(osDir);
  if (!entries) return std::unexpected(entries.error());
  for (const base::DirEntry& entry : *entries)
    if (entry.isDir && entry.name.starts_with(scratchPrefix)) removeFlat(osDir + "/" + entry.name);
  return {};
}

base::Expected<Outcome> placeFolder(const std::string& osDir, const FolderContent& content) {
  const std::string target = base::joinPath(osDir, content.name);
  struct stat status {};
  const bool exists = ::lstat(target.c_str(), &status) == 0;
  if (exists && !(S_ISDIR(status.st_mode) && madeByImport(target))) return Outcome::NotOurs;
  if (exists && holds(target, content)) return Outcome::Unchanged;
  std::string scratch = osDir + "/" + std::string(scratchPrefix) + content.name + "-XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr) return std::unexpected(base::errnoError("mkdir " + scratch, errno));
  // mkdtemp makes it 0700; a packages root is read by others.
  base::Expected<void> filled = ::chmod(scratch.c_str(), 0755) == 0
                                    ? fill(scratch, content)
                                    : std::unexpected(base::errnoError("chmod " + scratch, errno));
  if (filled) filled = swapIn(scratch, target, exists);
  if (!filled) {
    removeFlat(scratch);
    return std::unexpected(filled.error());
  }
  return Outcome::Written;
}

}  // namespace tolvik::importer
