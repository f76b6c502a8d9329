#pragma once

#include <string>
#include <vector>

#include "base/error.h"

// One install run at a time per machine: a lock on a file, which the system
// drops when its holder ends, however it ends.
namespace tolvik::installer {

// Holds the install lock while it lives.
class RunLock {
 public:
  explicit RunLock(int fd) : fd_(fd) {}
  ~RunLock();
  RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  RunLock& operator=(RunLock&&) = delete;

 private:
  int fd_;
};

// The lock files to try, in order: $TOLVIK_LOCK_FILE alone when set, else
// /run/lock/tolvik.lock (when that folder can be written), tolvik.lock in
// $XDG_RUNTIME_DIR, /tmp/tolvik-UID.lock. A user who may not open one (root's
// lock, for another user) takes the next.
std::vector<std::string> lockPaths();

// Takes the install lock. When another run holds it, fails at once naming
// that run's process and how long it has run, or with `wait` says so and
// waits for it to end.
base::Expected<RunLock> LockInstallRun(bool wait);

}  // namespace tolvik::installer
