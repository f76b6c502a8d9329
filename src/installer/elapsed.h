#pragma once

#include <chrono>

// The live elapsed-time line: a transient line under a package's progress
// line, so that a long install does not look hung on a terminal.
namespace tolvik::installer {

class ElapsedLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ElapsedLine(Clock::time_point start) : start_(start) {}

  // Shows the whole seconds since the start, rewriting the line when they change.
  void update();
  // Removes the line if it is shown; the cursor stays at the start of its row.
  void erase();

 private:
  Clock::time_point start_;
  long long shownSeconds_ = -1;  // -1: not shown
};

}  // namespace tolvik::installer
