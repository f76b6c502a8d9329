#include "base/process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/childwait.h"
#include "base/environment.h"
#include "base/jobcontrol.h"
#include "base/lookpath.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/stepguard.h"
#include "base/stepstop.h"
#include "base/style.h"

namespace tolvik::base {
namespace {

constexpr const char* nullDevice = "/dev/null";

// The file actions and attributes of one posix_spawn call. Each call that
// builds them is checked; the first that failed is kept in `failure`, and the
// child is not started then, as it would start with its setup half done.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  std::optional<Error> failure;

  SpawnSetup() {
    check("posix_spawn_file_actions_init", posix_spawn_file_actions_init(&actions));
    check("posix_spawnattr_init", posix_spawnattr_init(&attributes));
    // Whatever tolvik blocks or handles, the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults = childDefaultSignals();
    check("posix_spawnattr_setsigmask", posix_spawnattr_setsigmask(&attributes, &none));
    check("posix_spawnattr_setsigdefault", posix_spawnattr_setsigdefault(&attributes, &defaults));
    check("posix_spawnattr_setflags",
          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // `result` is what a posix_spawn function returns: 0 or an errno value.
  void check(const char* call, int result) {
    if (result != 0 && !failure) failure = errnoError(call, result);
  }
};

// Both ends of the capture pipe, closed when they go out of use.
struct CapturePipe {
  int readFd = -1;
  int writeFd = -1;

  ~CapturePipe() {
    closeWriteEnd();
    if (readFd >= 0) close(readFd);
  }
  void closeWriteEnd() {
    if (writeFd >= 0) close(writeFd);
    writeFd = -1;
  }
};

Expected<std::string> resolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return absPath(program);
  if (auto found = lookPath(program)) return *found;
  return fail("exec: " + quote(program) + ": executable file not found in $PATH");
}

Expected<std::vector<std::string>> childEnvironment(const ProcessRequest& request) {
  std::vector<std::string> env = request.env ? *request.env : currentEnvironment();
  for (const auto& entry : env) {
    if (entry.find('\0') != std::string::npos) return fail("exec: environment variable contains NUL");
  }
  return dedupEnvironment(env);
}

// An argument or working directory holding a NUL would reach the child cut
// short at it, as a C string ends there: refuse it, as the system does.
bool holdsNul(const ProcessRequest& request) {
  auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  return hasNul(request.dir) || std::ranges::any_of(request.args, hasNul);
}

std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

void redirect(SpawnSetup& setup, int fd, Output mode, int captureFd) {
  if (mode == Output::Capture) {
    setup.check("posix_spawn_file_actions_adddup2", posix_spawn_file_actions_adddup2(&setup.actions, captureFd, fd));
  }
  if (mode == Output::Discard) {
    setup.check("posix_spawn_file_actions_addopen",
                posix_spawn_file_actions_addopen(&setup.actions, fd, nullDevice, O_WRONLY, 0));
  }
}

// Why the start failed: the working directory when it cannot be entered,
// otherwise the program itself.
Error startError(const std::string& path, const std::string& dir, int error) {
  if (!dir.empty()) {
    struct stat status {};
    int dirError = 0;
    if (stat(dir.c_str(), &status) != 0) {
      dirError = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      dirError = ENOTDIR;
    } else if (access(dir.c_str(), X_OK) != 0) {
      dirError = errno;
    }
    if (dirError != 0) return errnoError("chdir " + dir, dirError);
  }
  return errnoError("fork/exec " + path, error);
}

std::string signalName(int signal) {
  const char* description = sigdescr_np(signal);
  if (description == nullptr) return "signal " + std::to_string(signal);
  std::string name = description;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name;
}

std::optional<Error> statusError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return Error("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + signalName(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Error(text);
  }
  return Error("unexpected wait status " + std::to_string(status));
}

bool captures(const ProcessRequest& request) {
  return request.stdoutMode == Output::Capture || request.stderrMode == Output::Capture;
}

// A step joins the process group of its guard and, when tolvik has the
// terminal, the step makes that group the terminal's foreground (in the child
// before it runs, so no race with its first read).
int makeStep(SpawnSetup& setup) {
  setup.check("posix_spawnattr_setflags",
              posix_spawnattr_setflags(&setup.attributes,
                                       POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
  int terminal = foregroundTerminal();
  if (terminal >= 0) {
    setup.check("posix_spawn_file_actions_addtcsetpgrp_np",
                posix_spawn_file_actions_addtcsetpgrp_np(&setup.actions, terminal));
  }
  return terminal;
}

// Ends a step's supervision: no more forwarding, the guard gone, the terminal
// back to tolvik. The step was interrupted by a signal tolvik received while
// it ran, else by its own end by SIGINT or SIGQUIT.
int endStep(pid_t guard, int terminal, const Expected<int>& status) {
  setStepGroup(0);
  endGuard(guard);
  if (terminal >= 0) takeTerminalBack(terminal);
  if (const int received = interruptSignal(); received != 0) return received;
  return status ? stepInterrupt(*status) : 0;
}

// A step's wait: its stops are handled, and a stopped step that had to be
// ended fails with the reason.
Expected<int> waitForStep(const ProcessRequest& request, pid_t pid, pid_t guard, int terminal, int readFd,
                          ProcessResult& result) {
  StepStops stops(guard, terminal);
  ChildWatch watch;
  watch.whileWaiting = [&] {
    stops.tick();
    if (request.whileWaiting) request.whileWaiting();
  };
  watch.onStop = [&stops](int signal) { stops.stopped(signal); };
  auto status = waitCapturing(pid, readFd, request.captureLimit, result.output, watch);
  result.interrupt = endStep(guard, terminal, status);
  if (stops.reason()) result.error = Error(*stops.reason());
  return status;
}

Expected<int> startAndWait(const ProcessRequest& request, const std::string& path, const std::vector<std::string>& env,
                           ProcessResult& result) {
  CapturePipe capture;
  if (captures(request)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail(errnoError("pipe", errno));
    capture.readFd = ends[0];
    capture.writeFd = ends[1];
    // Only our end reads without blocking; the child's end stays as usual.
    const int flags = fcntl(capture.readFd, F_GETFL);
    if (flags < 0 || fcntl(capture.readFd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(errnoError("fcntl", errno));
  }
  SpawnSetup setup;
  setup.check("posix_spawn_file_actions_addopen",
              posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, nullDevice, O_RDONLY, 0));
  redirect(setup, STDOUT_FILENO, request.stdoutMode, capture.writeFd);
  redirect(setup, STDERR_FILENO, request.stderrMode, capture.writeFd);
  if (!request.dir.empty()) {
    setup.check("posix_spawn_file_actions_addchdir_np",
                posix_spawn_file_actions_addchdir_np(&setup.actions, request.dir.c_str()));
  }
  const int terminal = request.step ? makeStep(setup) : -1;
  if (setup.failure) return fail(*setup.failure);

  std::vector<std::string> argv{request.program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  auto argvPointers = cStrings(argv);
  auto envPointers = cStrings(env);

  if (auto prepared = prepareChildNotice(); !prepared) return std::unexpected(prepared.error());
  flushOutput();  // what we printed so far comes before anything the child prints
  pid_t pid = 0;
  pid_t guard = 0;
  {
    // An interrupt either comes before the check (no start) or after the
    // group is recorded (forwarded to it).
    SignalsBlocked held = interruptsBlocked();
    if (request.step) result.interrupt = interruptSignal();
    if (result.interrupt != 0) {
      result.notStarted = true;
      return 0;
    }
    if (request.step) {
      auto started = startGuard(capture.readFd);
      if (!started) return std::unexpected(started.error());
      guard = *started;
      setup.check("posix_spawnattr_setpgroup", posix_spawnattr_setpgroup(&setup.attributes, guard));
    }
    int error = setup.failure ? 0
                              : posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argvPointers.data(),
                                            envPointers.data());
    if (guard > 0 && (setup.failure || error != 0)) endGuard(guard);
    if (setup.failure) return fail(*setup.failure);
    if (error != 0) return fail(startError(path, request.dir, error));
    if (request.step) setStepGroup(guard);
  }
  capture.closeWriteEnd();
  if (request.step) return waitForStep(request, pid, guard, terminal, capture.readFd, result);
  return waitCapturing(pid, capture.readFd, request.captureLimit, result.output, ChildWatch{request.whileWaiting, {}});
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  ProcessResult result;
  auto path = resolveProgram(request.program);
  if (!path) {
    result.error = path.error();
    return result;
  }
  auto env = childEnvironment(request);
  if (!env) {
    result.error = env.error();
    return result;
  }
  if (holdsNul(request)) {
    result.error = startError(*path, {}, EINVAL);
    return result;
  }
  auto status = startAndWait(request, *path, *env, result);
  if (result.notStarted || result.error) return result;
  if (!status) {
    result.error = status.error();
  } else {
    result.error = statusError(*status);
  }
  return result;
}

}  // namespace tolvik::base
