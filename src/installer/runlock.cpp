#include "installer/runlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/style.h"

namespace tolvik::installer {

namespace {

constexpr const char* systemLockDir = "/run/lock";
constexpr const char* lockName = "tolvik.lock";

bool writableDir(const std::string& dir) { return !dir.empty() && access(dir.c_str(), W_OK | X_OK) == 0; }

// A lock on the whole file, taken or asked about with `command`.
int wholeFileLock(int fd, int command, struct flock& lock) {
  lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int result;
  do {
    result = fcntl(fd, command, &lock);
  } while (result != 0 && errno == EINTR && command == F_SETLKW);
  return result;
}

// Seconds since process `pid` started, from its start in clock ticks after
// boot and the time since boot; -1 when it cannot be read.
long long secondsRunning(pid_t pid) {
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  std::ifstream uptimeFile("/proc/uptime");
  double uptime = -1;
  if (close == std::string::npos || !(uptimeFile >> uptime)) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // The start time is the 20th field after the command name.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!fields || ticks <= 0) return -1;
  return std::max(0LL, static_cast<long long>(uptime - double(std::stoll(field)) / double(ticks)));
}

// "PID 1234，已运行 12 秒" of the run holding the lock.
std::string holder(int fd) {
  struct flock lock {};
  if (wholeFileLock(fd, F_GETLK, lock) != 0 || lock.l_type == F_UNLCK || lock.l_pid <= 0) return "PID 未知";
  const long long seconds = secondsRunning(lock.l_pid);
  std::string text = "PID " + std::to_string(lock.l_pid);
  if (seconds >= 0) text += "，已运行 " + std::to_string(seconds) + " 秒";
  return text;
}

int openLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// The first lock file of `paths` that opens. One that this user may not open
// (another user's, on a read-only system) gives way to the next.
base::Expected<std::pair<int, std::string>> openFirst(const std::vector<std::string>& paths) {
  int error = ENOENT;
  for (const std::string& path : paths) {
    const int fd = openLockFile(path);
    if (fd >= 0) return std::pair{fd, path};
    error = errno;
    if (error != EACCES && error != EPERM && error != EROFS) break;
  }
  return base::failWrap("无法打开安装锁文件: ", base::errnoError("open " + paths.back(), error));
}

// For whoever looks at the file: the holder's process id.
void writeHolder(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] ssize_t written = pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> lockPaths() {
  if (const char* chosen = std::getenv("TOLVIK_LOCK_FILE"); chosen != nullptr && *chosen != '\0') return {chosen};
  std::vector<std::string> paths;
  if (writableDir(systemLockDir)) paths.push_back(std::string(systemLockDir) + "/" + lockName);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && writableDir(runtime)) {
    paths.push_back(std::string(runtime) + "/" + lockName);
  }
  paths.push_back("/tmp/tolvik-" + std::to_string(geteuid()) + ".lock");
  return paths;
}

base::Expected<RunLock> LockInstallRun(bool wait) {
  auto opened = openFirst(lockPaths());
  if (!opened) return std::unexpected(opened.error());
  const auto [fd, path] = *opened;
  RunLock held(fd);
  struct flock lock {};
  if (wholeFileLock(fd, F_SETLK, lock) != 0) {
    if (errno != EACCES && errno != EAGAIN) {
      return base::failWrap("无法锁定安装锁文件: ", base::errnoError("fcntl " + path, errno));
    }
    const std::string running = "另一个 tolvik 安装正在运行 (" + holder(fd) + ")";
    if (!wait) return base::fail(running + "，同一时间只能运行一个安装；可加 --wait 等它结束后再安装");
    // On standard error: standard output stays the run's own transcript.
    base::printError(running + "，等待它结束…\n");
    if (wholeFileLock(fd, F_SETLKW, lock) != 0) {
      return base::failWrap("无法锁定安装锁文件: ", base::errnoError("fcntl " + path, errno));
    }
  }
  writeHolder(fd);
  return held;
}

}  // namespace tolvik::installer
