#include "base/stepguard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvik::base {
namespace {

// Sent by the kernel when tolvik dies.
constexpr int parentGone = SIGUSR1;
// Sent by tolvik when the step has ended. Its number is above SIGINT's and
// SIGQUIT's, and the system hands a waiting process its pending signals
// lowest number first: a key already sent is passed on before the guard ends.
constexpr int stepEnded = SIGUSR2;

// Keeps reading `fd` until its last writer closes it, then ends.
[[noreturn]] void drainAndExit(int fd) {
  if (fd < 0) _exit(0);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR)) _exit(0);
  }
}

// Signals a step's processes may send their whole group (`kill 0`) or the
// terminal may send it, other than those the guard waits for, are ignored:
// nothing of the step's may end the guard early. The stop and continue
// signals keep their actions, so the guard stops and goes on with its group.
void ignoreOthers(const sigset_t& waited) {
  for (int signal = 1; signal < SIGRTMIN; ++signal) {
    if (sigismember(&waited, signal) == 1) continue;
    if (signal == SIGKILL || signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU ||
        signal == SIGCONT || signal == SIGCHLD) {
      continue;
    }
    std::signal(signal, SIG_IGN);
  }
}

[[noreturn]] void guard(pid_t parent, int readFd) {
  sigset_t waited;
  sigemptyset(&waited);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, parentGone, stepEnded}) sigaddset(&waited, signal);
  sigprocmask(SIG_BLOCK, &waited, nullptr);
  ignoreOthers(waited);
  if (readFd > 0) close_range(0, unsigned(readFd) - 1, 0);
  close_range(unsigned(readFd < 0 ? 0 : readFd + 1), ~0U, 0);
  [[maybe_unused]] int ignored = chdir("/");  // keep no mount busy
  prctl(PR_SET_PDEATHSIG, parentGone);
  for (;;) {
    if (getppid() != parent) drainAndExit(readFd);
    siginfo_t info{};
    const int signal = sigwaitinfo(&waited, &info);
    if (signal == stepEnded && info.si_pid == parent) _exit(0);
    // Only the terminal's own keys are news to tolvik; what the step's
    // processes or tolvik itself send the group is not.
    if ((signal == SIGINT || signal == SIGQUIT) && info.si_code == SI_KERNEL && getppid() == parent) {
      kill(parent, signal);
    }
  }
}

}  // namespace

Expected<pid_t> startGuard(int readFd) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return fail(errnoError("fork", errno));
  if (pid == 0) {
    setpgid(0, 0);
    guard(parent, readFd);
  }
  // Also here, so that the group exists before the step joins it.
  if (setpgid(pid, pid) != 0 && errno != EACCES) {
    const int error = errno;
    endGuard(pid);
    return fail(errnoError("setpgid", error));
  }
  return pid;
}

void endGuard(pid_t guard) {
  kill(guard, stepEnded);
  kill(guard, SIGCONT);
  constexpr int checks = 10'000;  // 100 µs apart: at most a second
  for (int check = 0; check < checks; ++check) {
    const pid_t ended = waitpid(guard, nullptr, WNOHANG);
    if (ended == guard || (ended < 0 && errno != EINTR)) return;
    usleep(100);
  }
  kill(guard, SIGKILL);
  while (waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tolvik::base
