#include "installer/scriptmode.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tolvik::installer {

namespace {

constexpr mode_t scriptMode = 0755;

base::Error modeError(const std::string& script, int error) {
  return base::Error::wrap("无法设置脚本执行权限: ", base::errnoError("chmod " + script, error));
}

// The path with every link and ".." resolved; empty when it cannot be resolved.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
}

// A script_path with ".." or a link may lead out of the packages root; such a
// file is someone else's and keeps its mode.
bool insideRoot(const std::string& script, const std::string& packagesRoot) {
  const std::string root = resolved(packagesRoot);
  const std::string target = resolved(script);
  if (root.empty() || target.empty()) return false;
  if (root == "/") return true;
  return target.starts_with(root + "/");
}

bool onReadOnlyFileSystem(const std::string& path) {
  struct statvfs fs {};
  return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// An immutable or append-only file refuses a new mode even to root.
bool lockedByAttribute(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool locked = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return locked;
}

// What chmod would answer, without calling it: a read-only file system
// refuses everyone, and only the owner (or root) may change the mode of a
// file that is not locked by an attribute.
int predictedChmodError(const std::string& script, const struct stat& status) {
  if (onReadOnlyFileSystem(script)) return EROFS;
  const uid_t self = geteuid();
  if ((self != 0 && status.st_uid != self) || lockedByAttribute(script)) return EPERM;
  return 0;
}

}  // namespace

base::Expected<void> prepareScriptMode(const std::string& script, const std::string& packagesRoot, bool dryRun) {
  struct stat status {};
  if (stat(script.c_str(), &status) != 0) return base::fail(modeError(script, errno));
  if ((status.st_mode & 07777) == scriptMode) return {};
  if (!insideRoot(script, packagesRoot)) return {};
  int error = 0;
  if (dryRun) {
    error = predictedChmodError(script, status);
  } else if (chmod(script.c_str(), scriptMode) != 0) {
    error = errno;
  }
  if (error == 0 || error == EROFS) return {};
  return base::fail(modeError(script, error));
}

}  // namespace tolvik::installer
