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

// Waits for `pid` to end and returns its wait status. With `readFd` (-1 for
// none), reads it into `output` until the child ends, then what is still
// readable for a short grace; output is kept to its last `limit` bytes. When
// something the child left behind still holds the pipe after that, the read
// end goes to a detached process that discards what arrives, so that no writer
// dies of SIGPIPE. `whileWaiting`, when set, is called about four times a
// second until the child ends.
Expected<int> waitCapturing(pid_t pid, int readFd, std::size_t limit, std::string& output,
                            const std::function<void()>& whileWaiting);

}  // namespace tolvik::base
