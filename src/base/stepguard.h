#pragma once

#include <sys/types.h>

#include "base/error.h"

// The guard of a step: a small process of tolvik's that leads the step's
// process group. Being in that group, it gets what the terminal sends the
// step, and tells tolvik of an interrupt or quit typed there, which tolvik,
// outside the group, would never see. It also keeps the read end of the
// step's output pipe: when tolvik dies, it reads and discards the rest of the
// output, so that the step runs to its end instead of dying of SIGPIPE.
namespace tolvik::base {

// Starts a guard holding `readFd` (-1 for none) in a new process group of its
// own; returns its process id, which is the group's id.
Expected<pid_t> startGuard(int readFd);

// Ends and reaps the guard. A key it has been sent but not yet passed on
// (the step may end before the guard has run) is passed on first, so tolvik
// has it when this returns; a guard that does not end within a second (one
// stopped by a key at that moment) is killed.
void endGuard(pid_t guard);

}  // namespace tolvik::base
