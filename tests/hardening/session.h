#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/harness.h"

// A tolvik run that goes on while the test signals it, types at its terminal
// and watches files its scripts write. Waits are generous and end on markers,
// not on timing.
namespace tolvik::test {

struct SessionOptions {
  std::vector<std::string> env = RunOptions::defaultEnv();
  // Standard input and output are a pseudo-terminal that is the run's
  // controlling terminal, with the run in its foreground; otherwise output
  // goes to files and the run has a process group of its own.
  bool terminal = false;
  bool tostop = false;  // the terminal stops background writers (stty tostop)
};

class Session {
 public:
  Session(const std::string& program, const std::vector<std::string>& args, const SessionOptions& options = {});
  ~Session();  // kills the run if it is still going
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t pid() const { return pid_; }
  void type(const std::string& text);  // at the terminal
  // Waits up to `seconds` for the run to end (then kills it); the exit status,
  // 128+N when killed by signal N.
  int finish(int seconds = 60);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void readTerminal(int milliseconds);

  pid_t pid_ = -1;
  int master_ = -1;
  int outFile_ = -1;
  int errFile_ = -1;
  std::string out_;
  std::string err_;
};

// Polls for `path` to exist, up to `seconds`.
bool waitForFile(const std::string& path, int seconds = 60);
// True when a process with this id exists (and is not a zombie).
bool processAlive(pid_t pid);
// The id written in `path` by a script (echo $$ > path).
pid_t pidIn(const std::string& path);
// True when this process may run tolvik as PID 1 of a PID namespace of its
// own, with its own /proc (root, and unshare can make one).
bool canMakePidNamespace();

}  // namespace tolvik::test
