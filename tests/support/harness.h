#pragma once

#include <optional>
#include <string>
#include <vector>

// Helpers for tests: temporary trees and running the built tolvik binary.
namespace tolvik::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of `relative` inside the directory.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes `content` to `path`, creating parent directories, with mode `mode`.
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
std::string readFile(const std::string& path);
void makeDirs(const std::string& path);
// The permission bits of the file at `path` (links followed).
unsigned modeOf(const std::string& path);

// A package folder at `folder`: `manifest` as package.yaml and, unless
// `script` is null, an install.sh holding it with mode `scriptMode`.
void writePackage(const std::string& folder, const std::string& manifest, const char* script = "#!/bin/bash\n",
                  unsigned scriptMode = 0755);

// Changes the working directory for one test and changes it back afterwards.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::string saved_;
};

// The architecture name tolvik gives the machine the tests were built for
// ("amd64", "arm64"); empty for any other.
inline std::string hostBuildArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "";
#endif
}

struct RunOptions {
  // Complete environment of the child. Default: a PATH of the system
  // directories, NO_COLOR=1, HOME=/tmp, LANG=C.UTF-8, privateLockFile(), and
  // the install history sent to /dev/null, so that no test writes the machine's log.
  std::vector<std::string> env = defaultEnv();
  std::string dir;        // working directory; empty: the test's own
  bool terminal = false;  // stdout is a pseudo-terminal (no output processing)

  static std::vector<std::string> defaultEnv();
};

// "TOLVIK_LOCK_FILE=…": an install lock of this test program's own, so that
// test programs run side by side do not wait for each other's installs.
std::string privateLockFile();

struct RunOutput {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128+N when killed by signal N
};

// An unlinked temporary file, open for reading and writing. A child's output
// goes there rather than into a pipe, so that the child never waits on a full
// pipe while the test waits for something else.
int unlinkedTempFile();
// What was written to such a file, from its start; closes it.
std::string readBack(int fd);

// Runs `program` with `args`; stdin is the null device.
RunOutput run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the built tolvik binary.
RunOutput tolvik(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the built tolvik as the unprivileged user 65534 (needs root), from a
// copy of the binary in `scratch` that this user can reach; nullopt when it
// cannot reach the copy.
std::optional<RunOutput> tolvikAsNobody(const TempDir& scratch, const std::vector<std::string>& args,
                                        const RunOptions& options = {});

// Path of the built binary and of the source tree.
std::string tolvikBinary();
std::string sourceDir();
std::string sigstateExec();  // tests/support/sigstate_exec.cpp, built beside the tests

}  // namespace tolvik::test
