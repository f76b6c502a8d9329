/*
 * Gives tests scratch directories, file helpers and a way to run a program as a child and capture
 * what it prints. run() picks a pipe or a pseudo-terminal for standard output, while standard
 * error always goes to an unlinked temporary file and standard input to /dev/null. The parent
 * reads standard output to its end, then reaps the child, then reads the error file back from its
 * start. The child's whole environment comes from RunOptions, and tolvikAsNobody reruns the binary
 * as user 65534 through setpriv.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tolvik::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the six X's in place, hence the
  // writable std::string, and creates the directory with mode 0700.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvik-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only or immutable trees; best effort.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void makeDirs(const std::string& path) { fs::create_directories(path); }

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  file.close();
  // The mode is set after writing so the umask cannot trim it: writeFile(p, s, 0750) leaves
  // exactly 0750, which the seal tests check.
  chmod(path.c_str(), mode);
}

void writePackage(const std::string& folder, const std::string& manifest, const char* script, unsigned scriptMode) {
  writeFile(folder + "/package.yaml", manifest);
  if (script != nullptr) writeFile(folder + "/install.sh", script, scriptMode);
}

WorkingDir::WorkingDir(const std::string& dir) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr || chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
  saved_ = buffer;
}

WorkingDir::~WorkingDir() {
  if (chdir(saved_.c_str()) != 0) std::abort();
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

std::vector<std::string> RunOptions::defaultEnv() {
  return {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "NO_COLOR=1", "HOME=/tmp",
          "TOLVIK_HISTORY=/dev/null", "LANG=C.UTF-8", privateLockFile()};
}

std::string privateLockFile() {
  static const TempDir lockDir;
  // The static TempDir is made on the first call and removed at exit, so every run in one test
  // program shares one lock path while other test programs get their own.
  return "TOLVIK_LOCK_FILE=" + lockDir / "install.lock";
}

namespace {

std::string readAll(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EOF, or EIO once the terminal's last writer has gone
    }
  }
  return data;
}

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The chdir happens only in the child after fork. A failed chdir exits with 126 and a failed
  // exec with 127, which the caller sees as the status. execve passes only options.env, so nothing
  // else from the test's environment is inherited.
  if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
  int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

int waitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunOutput runWithPipe(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  int out[2];
  // O_CLOEXEC closes the child's copies of both pipe ends at exec, while dup2 gives fd 1 a copy
  // without the flag. Once the parent also closes its write end, readAll sees end of file as soon
  // as the child and whatever inherits its output are gone.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int err = unlinkedTempFile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err, 2);
    execChild(program, args, options);
  }
  close(out[1]);
  RunOutput result;
  result.out = readAll(out[0]);
  close(out[0]);
  // Standard output is drained before waiting, and standard error is read only after the child is
  // reaped, when the file holds everything it will get.
  result.status = waitStatus(pid);
  result.err = readBack(err);
  return result;
}

RunOutput runWithTerminal(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios attributes{};
  tcgetattr(slave, &attributes);
  // Without OPOST a written newline is not turned into a carriage return plus newline.
  attributes.c_oflag &= ~tcflag_t(OPOST);  // bytes exactly as written
  tcsetattr(slave, TCSANOW, &attributes);
  int err = unlinkedTempFile();
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    dup2(slave, 1);
    dup2(err, 2);
    close(slave);
    execChild(program, args, options);
  }
  // The parent drops its slave copy so that reads on the master end, with EIO, once the child's
  // last descriptor on the terminal closes.
  close(slave);
  RunOutput result;
  result.out = readAll(master);
  close(master);
  result.status = waitStatus(pid);
  result.err = readBack(err);
  return result;
}

}  // namespace

int unlinkedTempFile() {
  char name[] = "/tmp/tolvik-output-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  return fd;
}

std::string readBack(int fd) {
  // The child shares this descriptor's offset and left it at the end, so reading starts again from
  // byte 0.
  lseek(fd, 0, SEEK_SET);
  std::string data = readAll(fd);
  close(fd);
  return data;
}

RunOutput run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  return options.terminal ? runWithTerminal(program, args, options) : runWithPipe(program, args, options);
}

unsigned modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular
  // file at 0100644 gives 0644.
  return status.st_mode & 07777;
}

std::string tolvikBinary() { return TOLVIK_BIN; }
std::string sourceDir() { return TOLVIK_SOURCE_DIR; }
std::string sigstateExec() { return SIGSTATE_EXEC; }

RunOutput tolvik(const std::vector<std::string>& args, const RunOptions& options) {
  return run(tolvikBinary(), args, options);
}

std::optional<RunOutput> tolvikAsNobody(const TempDir& scratch, const std::vector<std::string>& args,
                                        const RunOptions& options) {
  const std::string copy = scratch / "tolvik";
  std::error_code ignored;
  fs::copy_file(tolvikBinary(), copy, fs::copy_options::overwrite_existing, ignored);
  if (chmod(scratch.path().c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) return std::nullopt;
  const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
  std::vector<std::string> probe = asNobody;
  probe.insert(probe.end(), {"test", "-x", copy});
  // Run as that user, the probe checks that the copy is executable, so a parent directory that
  // user cannot pass yields nullopt rather than a failed run.
  if (run("/usr/bin/setpriv", probe).status != 0) return std::nullopt;
  std::vector<std::string> command = asNobody;
  command.push_back(copy);
  command.insert(command.end(), args.begin(), args.end());
  // An install lock that this user can open, as its own could not be.
  const std::string lock = scratch / "install.lock";
  writeFile(lock, "");
  if (chmod(lock.c_str(), 0666) != 0) return std::nullopt;
  RunOptions asUser = options;
  // The default lock sits in the test user's 0700 directory, so any lock entry is replaced by this
  // one rather than left beside it.
  std::erase_if(asUser.env, [](const std::string& entry) { return entry.starts_with("TOLVIK_LOCK_FILE="); });
  asUser.env.push_back("TOLVIK_LOCK_FILE=" + lock);
  return run("/usr/bin/setpriv", command, asUser);
}

}  // namespace tolvik::test
