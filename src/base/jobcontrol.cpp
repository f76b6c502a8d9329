#include "base/jobcontrol.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace tolvik::base {
namespace {

constexpr int stopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile sig_atomic_t interruptedBy = 0;
volatile sig_atomic_t stepGroup = 0;
bool hangupIgnoredAtStart = false;

bool ignoredNow(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

Expected<void> setAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, nullptr) != 0) return fail(errnoError("sigaction", errno));
  return {};
}

// As PID 1 the kernel drops signals whose action is the default one.
void endAsDefault(int signal) { _exit(128 + signal); }

void recordAndForward(int signal) {
  int savedErrno = errno;
  if (interruptedBy == 0) interruptedBy = signal;
  if (stepGroup > 0) kill(-pid_t(stepGroup), signal);
  errno = savedErrno;
}

bool stopsTolvik(int signal) { return signal != SIGHUP || !hangupIgnoredAtStart; }

}  // namespace

Expected<void> initSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  hangupIgnoredAtStart = ignoredNow(SIGHUP);
  for (int signal : {SIGCHLD, SIGPIPE, SIGTTIN, SIGTTOU, SIGTSTP}) {
    if (auto set = setAction(signal, SIG_DFL); !set) return std::unexpected(set.error());
  }
  void (*stopAction)(int) = getpid() == 1 ? endAsDefault : SIG_DFL;
  for (int signal : stopSignals) {
    if (!stopsTolvik(signal)) continue;
    if (auto set = setAction(signal, stopAction); !set) return std::unexpected(set.error());
  }
  return {};
}

Expected<void> superviseInterrupts() {
  for (int signal : stopSignals) {
    if (!stopsTolvik(signal)) continue;
    if (auto set = setAction(signal, recordAndForward); !set) return std::unexpected(set.error());
  }
  return setAction(SIGPIPE, SIG_IGN);
}

int interruptSignal() { return interruptedBy; }

void noteStepInterrupt(int waitStatus) {
  int signal = 0;
  if (WIFSIGNALED(waitStatus) && (WTERMSIG(waitStatus) == SIGINT || WTERMSIG(waitStatus) == SIGQUIT)) {
    signal = WTERMSIG(waitStatus);
  } else if (WIFEXITED(waitStatus) &&
             (WEXITSTATUS(waitStatus) == 128 + SIGINT || WEXITSTATUS(waitStatus) == 128 + SIGQUIT)) {
    signal = WEXITSTATUS(waitStatus) - 128;
  }
  if (signal != 0 && interruptedBy == 0) interruptedBy = signal;
}

void setStepGroup(pid_t group) { stepGroup = group; }

sigset_t childDefaultSignals() {
  sigset_t signals;
  sigfillset(&signals);
  if (hangupIgnoredAtStart) sigdelset(&signals, SIGHUP);
  return signals;
}

int foregroundTerminal() {
  static int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || tcgetpgrp(terminal) != getpgrp()) return -1;
  return terminal;
}

void takeTerminalBack(int terminal) {
  // From a background group, tcsetpgrp would stop tolvik by SIGTTOU.
  SignalsBlocked quiet({SIGTTOU});
  tcsetpgrp(terminal, getpgrp());
}

SignalsBlocked::SignalsBlocked(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

SignalsBlocked interruptsBlocked() { return SignalsBlocked({SIGINT, SIGQUIT, SIGTERM, SIGHUP}); }

}  // namespace tolvik::base
