/*
 * replaceFile creates a hidden temporary beside the target with mkostemp, lets writeSyncAndClose
 * set its mode, write it whole, sync and close it, and renames it onto the path only if all of
 * that succeeded; any failure unlinks the temporary and returns the first errno.
 */
#include "base/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik::base {
namespace {

// For "/etc/app.conf" this gives "/etc/.app.conf.XXXXXX", and a bare "app.conf" gives
// ".app.conf.XXXXXX", so the rename stays within one directory.
std::string temporaryPattern(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".XXXXXX";
}

// mkostemp creates the file 0600; the replacement is as readable as any new file.
bool applyUsualMode(int fd) {
  // The umask can only be read by setting it, so it is restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

// Writes and syncs `data`, then closes `fd`; 0, or the errno of the first failure.
int writeSyncAndClose(int fd, std::string_view data) {
  const bool written = applyUsualMode(fd) && writeAll(fd, data) && ::fsync(fd) == 0;
  // Saved first because close can overwrite errno; a close failure counts only when every earlier
  // step succeeded.
  const int writeError = errno;
  if (::close(fd) != 0 && written) return errno;
  return written ? 0 : writeError;
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // Without this, a write that makes no progress would loop forever.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data.remove_prefix(std::size_t(written));
  }
  return true;
}

std::expected<void, int> replaceFile(const std::string& path, std::string_view data) {
  std::string temporary = temporaryPattern(path);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  int error = writeSyncAndClose(fd, data);
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return {};
  ::unlink(temporary.c_str());
  return std::unexpected(error);
}

}  // namespace tolvik::base
