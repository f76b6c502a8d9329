#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

// What becomes of a step that stops. Stopped by Ctrl-Z while it has the
// terminal, it takes tolvik's job along: the shell gets its prompt back, and
// `fg` continues tolvik and the step together. A step stopped where nobody can
// continue it (no terminal, tolvik in the background, a SIGSTOP) is never
// waited on forever: it is continued and ended, SIGTERM first and SIGKILL
// after a grace.
namespace tolvik::base {

class StepStops {
 public:
  // `group`: the step's process group; `terminal`: the terminal handed to it
  // (-1 when none was).
  StepStops(pid_t group, int terminal) : group_(group), terminal_(terminal) {}

  // The step's process was stopped by `signal`.
  void stopped(int signal);
  // Called now and then while the step runs: kills an ended step that is
  // still there after the grace.
  void tick();
  // Why the step was ended; nullopt when it was not.
  const std::optional<std::string>& reason() const { return reason_; }

 private:
  void resume();
  void end(int signal);

  pid_t group_;
  int terminal_;
  std::optional<std::string> reason_;
  std::chrono::steady_clock::time_point killAt_{};
  bool killed_ = false;
};

}  // namespace tolvik::base
