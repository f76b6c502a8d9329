#include "base/childwait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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

Expected<void> installNotice() {
  if (pipe2(noticePipe, O_CLOEXEC | O_NONBLOCK) != 0) return fail(errnoError("pipe", errno));
  struct sigaction action {};
  action.sa_handler = onChildSignal;
  // No SA_NOCLDSTOP: a step that stops must wake the wait as well.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGCHLD, &action, nullptr) != 0) return fail(errnoError("sigaction", errno));
  return {};
}

void clearNotices() {
  char buffer[64];
  while (read(noticePipe[0], buffer, sizeof buffer) > 0) {
  }
}

// As PID 1, tolvik is the parent of every orphan in its namespace: reap each
// that has ended, as an init does, but leave `pid` to its own wait.
void reapOrphans(pid_t pid) {
  if (getpid() != 1) return;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0 || info.si_pid == pid) return;
    waitpid(info.si_pid, nullptr, WNOHANG);
  }
}

// The child's wait status once it has ended, or stopped when `stops` is set;
// nullopt while it runs.
Expected<std::optional<int>> reapIfEnded(pid_t pid, bool stops) {
  reapOrphans(pid);
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, WNOHANG | (stops ? WUNTRACED : 0));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(errnoError("wait", errno));
  if (got == 0) return std::optional<int>();
  reapOrphans(pid);
  return std::optional<int>(status);
}

// Output read from the child, of which only the last `limit` bytes are kept.
struct Capture {
  int fd;
  std::size_t limit;
  std::string& output;
  bool atEnd = false;  // end of file (or a read error): nothing more will come

  // Reads what is available; false at end of file or on a read error.
  bool readSome() {
    char buffer[1 << 16];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) {
      atEnd = true;
      return false;
    }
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
    while (!atEnd) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      pollfd entry{fd, POLLIN, 0};
      int ready = poll(&entry, 1, int(std::min(left, idleGrace).count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !readSome()) return;
    }
  }
};

// The detached process that keeps reading a pipe nobody else reads: started
// in a session of its own, with nothing of tolvik's but the pipe, and gone
// when the last writer closes it.
[[noreturn]] void discardUntilEnd(int fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
  if (fd > 0) close_range(0, unsigned(fd) - 1, 0);
  close_range(unsigned(fd) + 1, ~0U, 0);
  [[maybe_unused]] int ignored = chdir("/");  // keep no mount busy
  // Reading without blocking would end at the first empty moment.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) _exit(1);
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR)) _exit(0);
  }
}

// Hands `fd` to a discarding process; the middle process of the double fork
// ends at once, so tolvik neither waits for the discarder nor leaves a zombie.
void handOver(int fd) {
  pid_t middle = fork();
  if (middle < 0) return;  // the pipe is closed as before: a writer may die of SIGPIPE
  if (middle == 0) {
    setsid();
    if (fork() == 0) discardUntilEnd(fd);
    _exit(0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

// Calls the caller's function about four times a second.
struct Ticker {
  static constexpr std::chrono::milliseconds period{250};
  const std::function<void()>& call;
  Clock::time_point next = Clock::now() + period;

  int pollTimeout() const {
    if (!call) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return int(std::max<long long>(left, 0));
  }
  void tick() {
    if (!call || Clock::now() < next) return;
    next = Clock::now() + period;
    call();
  }
};

}  // namespace

Expected<void> prepareChildNotice() {
  if (noticePipe[0] < 0) {
    if (auto installed = installNotice(); !installed) return std::unexpected(installed.error());
  }
  clearNotices();
  return {};
}

Expected<int> waitCapturing(pid_t pid, int readFd, std::size_t limit, std::string& output, const ChildWatch& watch) {
  Capture capture{readFd, limit, output};
  Ticker ticker{watch.whileWaiting};
  // A negative descriptor is left out by poll: no pipe, or one already at its end.
  pollfd entries[2] = {{readFd, POLLIN, 0}, {noticePipe[0], POLLIN, 0}};
  for (;;) {
    int ready = poll(entries, 2, ticker.pollTimeout());
    if (ready < 0 && errno != EINTR) return fail(errnoError("poll", errno));
    ticker.tick();
    if (ready <= 0) continue;
    if (entries[0].revents != 0 && !capture.readSome()) entries[0].fd = -1;
    if (entries[1].revents != 0) {
      clearNotices();
      auto ended = reapIfEnded(pid, bool(watch.onStop));
      if (!ended) return std::unexpected(ended.error());
      if (ended->has_value() && WIFSTOPPED(**ended)) {
        watch.onStop(WSTOPSIG(**ended));
        continue;
      }
      if (ended->has_value()) {
        if (readFd >= 0) {
          capture.readGrace();
          capture.keepLast();
          if (!capture.atEnd) handOver(readFd);
        }
        return **ended;
      }
    }
  }
}

}  // namespace tolvik::base
