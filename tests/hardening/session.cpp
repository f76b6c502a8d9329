/*
 * Starts a program as a child process, either on a pseudo-terminal that becomes its controlling
 * terminal or with stdout in an unlinked temporary file, and lets a test type at it and then
 * collect its output and exit status. The constructor forks and execs. `type` writes to the
 * terminal master. `finish` polls `waitpid` while draining the terminal into `out_`, then reads
 * the temporary files back. The destructor kills and reaps only a run that `finish` has not
 * already reaped. Free helpers poll for files, read a process state from /proc and read pid files.
 */
#include "hardening/session.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tolvik::test {

namespace {

using Clock = std::chrono::steady_clock;

// Line editing and signals as usual, but output bytes exactly as written and no echo of what is typed.
void setUpTerminal(int slave, bool tostop) {
  termios attributes{};
  tcgetattr(slave, &attributes);
  // Without OPOST a "\n" written by the run is not turned into "\r\n", so tests can match output
  // byte for byte, e.g. "请输入:\n".
  attributes.c_oflag &= ~tcflag_t(OPOST);
  attributes.c_lflag &= ~tcflag_t(ECHO | ECHOCTL);
  attributes.c_lflag |= ISIG | ICANON;
  // TOSTOP sends SIGTTOU to a background process group that writes to this terminal.
  if (tostop) attributes.c_lflag |= TOSTOP;
  tcsetattr(slave, TCSANOW, &attributes);
}

// argv[0] is the program path and the environment is exactly `env`, with nothing inherited. If
// execve fails, the child exits with 127, which `finish` then reports as the status; `_exit` skips
// the parent's exit handlers in the forked child.
[[noreturn]] void execIn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  // execve wants non-const char pointers; the strings outlive the call because a successful execve
  // never returns.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

}  // namespace

Session::Session(const std::string& program, const std::vector<std::string>& args, const SessionOptions& options) {
  // Stderr goes to a file in both modes, so `err()` never mixes with terminal output.
  errFile_ = unlinkedTempFile();
  int slave = -1;
  if (options.terminal) {
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    setUpTerminal(slave, options.tostop);
  } else {
    outFile_ = unlinkedTempFile();
  }
  pid_ = fork();
  if (pid_ == 0) {
    if (options.terminal) {
      close(master_);
      // setsid must come first: only a session leader without a controlling terminal can take the
      // slave with TIOCSCTTY, which also puts its group in the foreground.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      // Gives the run its own process group, so a signal sent to that group reaches the run's
      // processes without reaching the test.
      setpgid(0, 0);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(outFile_, 1);
    }
    dup2(errFile_, 2);
    execIn(program, args, options.env);
  }
  // The parent drops its slave copy, so the run's processes hold the only references to the slave.
  if (slave >= 0) close(slave);
}

// `finish` sets `pid_` to -1, so this kills only a run still going; the waitpid reaps it.
Session::~Session() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, outFile_, errFile_}) {
    if (fd >= 0) close(fd);
  }
}

// Acts as keyboard input; with ICANON a reader gets the text only once a "\n" ends the line. The
// result is ignored, and with no terminal `master_` is -1.
void Session::type(const std::string& text) {
  [[maybe_unused]] ssize_t written = write(master_, text.data(), text.size());
}

// Appends at most 4096 bytes per call. Without a terminal it only sleeps, which keeps the `finish`
// loop paced.
void Session::readTerminal(int milliseconds) {
  if (master_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  pollfd entry{master_, POLLIN, 0};
  if (poll(&entry, 1, milliseconds) <= 0) return;
  char buffer[4096];
  ssize_t count = read(master_, buffer, sizeof buffer);
  if (count > 0) out_.append(buffer, std::size_t(count));
  // Poll can report readiness while read returns 0 or an error, for example once the slave side is
  // gone; sleeping here keeps the loop from spinning.
  if (count <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Drains the terminal while waiting so the run never blocks on a full pseudo-terminal buffer. With
// the default 60 seconds the loop makes about 1200 passes of 50 ms before it kills and reaps the
// run.
int Session::finish(int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    readTerminal(50);
  }
  // Stops the destructor from signalling a pid that may already belong to another process.
  pid_ = -1;
  // What the run wrote just before it ended is still in the terminal.
  for (int i = 0; i < 5; ++i) readTerminal(20);
  // std::exchange leaves each member at -1, so the destructor does not close it again.
  if (outFile_ >= 0) out_ = readBack(std::exchange(outFile_, -1));
  err_ = readBack(std::exchange(errFile_, -1));
  // A run killed by SIGKILL (9) returns 137; a plain `exit 3` returns 3.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// With `seconds` = 0 the path is checked once, and the function returns false if it is missing.
bool waitForFile(const std::string& path, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  struct stat status {};
  while (stat(path.c_str(), &status) != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The stat line reads like "42 (sleep) S ..."; searching back for ')' copes with a name that
// contains spaces or parentheses, and the state letter sits two characters later. An empty read
// gives false.
bool processAlive(pid_t pid) {
  std::string state = readFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = state.rfind(')');
  return close != std::string::npos && close + 2 < state.size() && state[close + 2] != 'Z';
}

// std::stoi skips leading blanks and stops at the trailing newline; text that is not a number
// throws.
pid_t pidIn(const std::string& path) { return pid_t(std::stoi(readFile(path))); }

bool canMakePidNamespace() {
  // Unprivileged runs return false before unshare is tried.
  return geteuid() == 0 && run("/usr/bin/unshare", {"--pid", "--fork", "--mount-proc", "/bin/true"}).status == 0;
}

}  // namespace tolvik::test
