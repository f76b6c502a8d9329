#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

#include "base/error.h"

// Waiting for one child process, optionally while reading its output.
namespace tolvik::base {

// Prepares the notice of a child's end (a SIGCHLD handler that writes to a
// close-on-exec pipe) and clears stale notices; call before each start.
Expected<void> prepareChildNotice();

// What a wait does besides waiting.
struct ChildWatch {
  // Called about four times a second until the child ends.
  std::function<void()> whileWaiting;
  // Called each time the child is stopped, with the signal that stopped it;
  // unset: stops are not watched.
  std::function<void(int)> onStop;
};

// Waits for `pid` to end and returns its wait status. With `readFd` (-1 for
// none), reads it into `output` until the child ends, then what is still
// readable for a short grace; output is kept to its last `limit` bytes. When
// something the child left behind still holds the pipe after that, the read
// end goes to a detached process that discards what arrives, so that no writer
// dies of SIGPIPE. As PID 1, every other child that ends meanwhile is reaped.
Expected<int> waitCapturing(pid_t pid, int readFd, std::size_t limit, std::string& output, const ChildWatch& watch);

}  // namespace tolvik::base
