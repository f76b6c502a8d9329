#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "base/error.h"

// Waiting for one child process, optionally while reading its output.
namespace tolvik::base {

// Prepares the notice of a child's end (a SIGCHLD handler that writes to a
// close-on-exec pipe) and clears stale notices; call before each start.
Expected<void> prepareChildNotice();

// Waits for `pid` to end; returns its wait status.
Expected<int> waitForChild(pid_t pid);

// Reads `readFd` into `output` until the child ends, then what is still
// readable for a short grace. Output is kept to its last `limit` bytes.
// Returns the child's wait status.
Expected<int> waitCapturing(pid_t pid, int readFd, std::size_t limit, std::string& output);

}  // namespace tolvik::base
