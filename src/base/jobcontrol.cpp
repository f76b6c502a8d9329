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
// Signals the parent ignored (nohup, a shell's `cmd &` without job control):
// they stay ignored for tolvik and its steps.
sigset_t ignoredAtStart;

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

// A signal from the step's guard tells of a key typed at the terminal: the
// step has had it already. Any other is passed on to the step's group, which
// is then continued, so that a stopped step meets it too.
void recordAndForward(int signal, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (interruptedBy == 0) interruptedBy = signal;
  const pid_t group = stepGroup;
  const bool fromGuard = info != nullptr && info->si_code == SI_USER && info->si_pid == group;
  if (group > 0 && !fromGuard) {
    kill(-group, signal);
    kill(-group, SIGCONT);
  }
  errno = savedErrno;
}

bool stopsTolvik(int signal) { return sigismember(&ignoredAtStart, signal) == 0; }

}  // namespace

Expected<void> initSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  sigemptyset(&ignoredAtStart);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    if (ignoredNow(signal)) sigaddset(&ignoredAtStart, signal);
  }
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
    struct sigaction action {};
    action.sa_sigaction = recordAndForward;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal, &action, nullptr) != 0) return fail(errnoError("sigaction", errno));
  }
  return ignoreBrokenPipe();
}

Expected<void> ignoreBrokenPipe() { return setAction(SIGPIPE, SIG_IGN); }

int interruptSignal() { return interruptedBy; }

int stepInterrupt(int waitStatus) {
  if (WIFSIGNALED(waitStatus) && (WTERMSIG(waitStatus) == SIGINT || WTERMSIG(waitStatus) == SIGQUIT)) {
    return WTERMSIG(waitStatus);
  }
  if (WIFEXITED(waitStatus) && (WEXITSTATUS(waitStatus) == 128 + SIGINT || WEXITSTATUS(waitStatus) == 128 + SIGQUIT)) {
    return WEXITSTATUS(waitStatus) - 128;
  }
  return 0;
}

void setStepGroup(pid_t group) { stepGroup = group; }

sigset_t childDefaultSignals() {
  sigset_t signals;
  sigfillset(&signals);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    if (!stopsTolvik(signal)) sigdelset(&signals, signal);
  }
  return signals;
}

void stopRunWithJob() {
  // What Ctrl-Z does to a foreground job: the whole of tolvik's group stops
  // (a pipeline such as `tolvik install … | tee log` included).
  kill(0, SIGTSTP);
}

int foregroundTerminal() {
  static int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || tcgetpgrp(terminal) != getpgrp()) return -1;
  return terminal;
}

bool inForegroundOf(int terminal, pid_t group) { return terminal >= 0 && tcgetpgrp(terminal) == group; }

void handTerminal(int terminal, pid_t group) {
  // From a background group, tcsetpgrp would stop tolvik by SIGTTOU.
  SignalsBlocked quiet({SIGTTOU});
  tcsetpgrp(terminal, group);
}

void takeTerminalBack(int terminal) { handTerminal(terminal, getpgrp()); }

SignalsBlocked::SignalsBlocked(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

SignalsBlocked interruptsBlocked() { return SignalsBlocked({SIGINT, SIGQUIT, SIGTERM, SIGHUP}); }

}  // namespace tolvik::base
