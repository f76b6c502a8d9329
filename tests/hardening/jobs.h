#pragma once

#include <string>
#include <sys/types.h>

#include "hardening/fixture.h"

// Pieces shared by the job-control tests: scripts that announce themselves
// and wait for a go-ahead file, and what /proc says of a process.
namespace tolvik::test {

// Script lines that write the script's pid to ROOT/NAME (atomically).
std::string announcePid(const PackagesRoot& root, const std::string& name = "pid");
// Script lines that wait until ROOT/go exists (or ROOT is gone).
std::string waitForGo(const PackagesRoot& root);

// The state letter of a process ('R', 'S', 'T', 'Z'); '?' when it is gone.
char processState(pid_t pid);
// Waits up to `seconds` for the process to be in state `state`.
bool waitForState(pid_t pid, char state, int seconds = 60);
// The parent of a process; -1 when it is gone.
pid_t parentOf(pid_t pid);

}  // namespace tolvik::test
