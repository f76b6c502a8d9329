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
// file is someone else's and keeps its mode. `target` is resolved already.
bool insideRoot(const std::string& target, const std::string& packagesRoot) {
  const std::string root = resolved(packagesRoot);
  if (root.empty() || target.empty()) return false;
  if (root == "/") return true;
  return target.starts_with(root + "/");
}

bool onReadOnlyFileSystem(int fd) {
  struct statvfs fs {};
  return fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// An immutable or append-only file refuses a new mode even to root.
bool lockedByAttribute(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int flags = 0;
  const bool locked = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return locked;
}

// What chmod would answer, without calling it: a read-only file system
// refuses everyone, and only the owner (or root) may change the mode of a
// file that is not locked by an attribute.
int predictedChmodError(const std::string& script, int fd, const struct stat& status) {
  if (onReadOnlyFileSystem(fd)) return EROFS;
  const uid_t self = geteuid();
  if ((self != 0 && status.st_uid != self) || lockedByAttribute(script)) return EPERM;
  return 0;
}

// The script, held open so that the file whose place is tested is the file
// whose mode changes: a link flipped after the test cannot redirect the
// change. O_PATH needs no read permission and opens a FIFO without waiting.
class HeldScript {
 public:
  explicit HeldScript(const std::string& script) : fd_(open(script.c_str(), O_PATH | O_CLOEXEC)) {}
  ~HeldScript() {
    if (fd_ >= 0) close(fd_);
  }
  HeldScript(const HeldScript&) = delete;
  HeldScript& operator=(const HeldScript&) = delete;

  int fd() const { return fd_; }
  // The mode change through the held descriptor's entry in /proc, which
  // names the open file rather than a path. Without /proc (a bare chroot)
  // the script is opened for reading and changed only when it is still the
  // held file.
  int changeMode(const std::string& script) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (chmod(self.c_str(), scriptMode) == 0) return 0;
    if (errno != ENOENT || access("/proc/self", F_OK) == 0) return errno;
    return changeReopened(script);
  }

 private:
  int changeReopened(const std::string& script) const {
    const int fd = open(script.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat held {
    }, opened{};
    int error = 0;
    if (fstat(fd_, &held) != 0 || fstat(fd, &opened) != 0) {
      error = errno;
    } else if (held.st_dev == opened.st_dev && held.st_ino == opened.st_ino && fchmod(fd, scriptMode) != 0) {
      error = errno;
    }
    // A path that leads elsewhere now keeps that file's mode: bash needs none.
    close(fd);
    return error;
  }

  int fd_;
};

// The held file is the one the path leads to inside the packages root. The
// path is resolved once: resolving it again could meet a link flipped since.
bool heldInsideRoot(const std::string& script, const struct stat& held, const std::string& packagesRoot) {
  const std::string target = resolved(script);
  if (!insideRoot(target, packagesRoot)) return false;
  struct stat found {};
  return stat(target.c_str(), &found) == 0 && found.st_dev == held.st_dev && found.st_ino == held.st_ino;
}

}  // namespace

base::Expected<void> prepareScriptMode(const std::string& script, const std::string& packagesRoot, bool dryRun) {
  const HeldScript held(script);
  struct stat status {};
  if (held.fd() < 0 || fstat(held.fd(), &status) != 0) return base::fail(modeError(script, errno));
  if ((status.st_mode & 07777) == scriptMode) return {};
  if (!heldInsideRoot(script, status, packagesRoot)) return {};
  const int error = dryRun ? predictedChmodError(script, held.fd(), status) : held.changeMode(script);
  if (error == 0 || error == EROFS) return {};
  return base::fail(modeError(script, error));
}

}  // namespace tolvik::installer
