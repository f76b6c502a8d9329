#include "base/childwait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvik::base {
namespace {

using Clock = std::chrono::steady_clock;

// After the child has ended, a process it left in the background may still
// hold the output pipe open: read on while output keeps coming, but stop after
// this long without any, and after the whole grace in any case.
constexpr std::chrono::milliseconds idleGrace{100};
constexpr std::chrono::milliseconds totalGrace{1000};

int noticePipe[2] = {-1, -1};

void onChildSignal(int) {
  int savedErrno = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(noticePipe[1], &byte, 1);
  errno = savedErrno;
}

Error systemError(std::string_view operation) { return Error(std::string(operation) + ": " + std::strerror(errno)); }

Expected<void> installNotice() {
  if (pipe2(noticePipe, O_CLOEXEC | O_NONBLOCK) != 0) return fail(systemError("pipe"));
  struct sigaction action {};
  action.sa_handler = onChildSignal;
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGCHLD, &action, nullptr) != 0) return fail(systemError("sigaction"));
  return {};
}

void clearNotices() {
  char buffer[64];
  while (read(noticePipe[0], buffer, sizeof buffer) > 0) {
  }
}

// The child's wait status once it has ended; nullopt while it runs.
Expected<std::optional<int>> reapIfEnded(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(systemError("wait"));
  if (got == 0) return std::optional<int>();
  return std::optional<int>(status);
}

// Output read from the child, of which only the last `limit` bytes are kept.
struct Capture {
  int fd;
  std::size_t limit;
  std::string& output;

  // Reads what is available; false at end of file or on a read error.
  bool readSome() {
    char buffer[1 << 16];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0) return errno == EINTR || errno == EAGAIN;
    if (count == 0) return false;
    output.append(buffer, std::size_t(count));
    // Trim now and then rather than on every read: memory stays bounded.
    if (output.size() > limit + std::max(limit, sizeof buffer)) keepLast();
    return true;
  }

  void keepLast() {
    if (output.size() > limit) output.erase(0, output.size() - limit);
  }

  void readGrace() {
    const auto deadline = Clock::now() + totalGrace;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      pollfd entry{fd, POLLIN, 0};
      int ready = poll(&entry, 1, int(std::min(left, idleGrace).count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !readSome()) return;
    }
  }
};

}  // namespace

Expected<void> prepareChildNotice() {
  if (noticePipe[0] < 0) {
    if (auto installed = installNotice(); !installed) return installed;
  }
  clearNotices();
  return {};
}

Expected<int> waitForChild(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(systemError("wait"));
  return status;
}

Expected<int> waitCapturing(pid_t pid, int readFd, std::size_t limit, std::string& output) {
  Capture capture{readFd, limit, output};
  pollfd entries[2] = {{readFd, POLLIN, 0}, {noticePipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // End of the output first: the child has closed it, so its end is near.
    if (entries[0].revents != 0 && !capture.readSome()) break;
    if (entries[1].revents != 0) {
      clearNotices();
      auto ended = reapIfEnded(pid);
      if (!ended) return fail(ended.error());
      if (ended->has_value()) {
        capture.readGrace();
        capture.keepLast();
        return **ended;
      }
    }
  }
  capture.keepLast();
  return waitForChild(pid);
}

}  // namespace tolvik::base
