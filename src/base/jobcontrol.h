#pragma once

#include <csignal>
#include <initializer_list>
#include <sys/types.h>

#include "base/error.h"

// Signals and the terminal, handled the way a job-control shell handles them
// for the steps it runs.
namespace tolvik::base {

// Puts the signal state in order at start, whatever the parent left: nothing
// blocked (a blocked SIGCHLD would hide a step's end) and default actions for
// the signals tolvik relies on. A hangup that the caller chose to ignore
// (nohup), or an interrupt or quit ignored as a shell ignores them for a job
// started with `&`, stays ignored, for tolvik and for its steps. As PID 1, where default actions do nothing, the stop
// signals get handlers that end the process as the default action would.
// Fails when the system refuses an action.
Expected<void> initSignals();

// For an install run: SIGINT, SIGQUIT, SIGTERM and SIGHUP no longer end
// tolvik; they are recorded and forwarded to the running step's process group,
// which is then continued in case it was stopped. One sent by the step's guard
// (a key typed at the terminal, which the step has had already) is only
// recorded.
// A reader of standard output that goes away becomes a write error instead of
// SIGPIPE. Fails when the system refuses an action.
Expected<void> superviseInterrupts();

// A reader of standard output that goes away becomes a write error instead of
// SIGPIPE.
Expected<void> ignoreBrokenPipe();

// The first of those signals sent to tolvik (by the step's guard for a key
// typed at the terminal) since the run began to supervise them; 0 while none
// was. The handler is the only writer. Read by the step runner, which hands
// what it saw on in each step's result, and by the install batch, whose
// outcome carries it from there on.
int interruptSignal();
// The interrupt a step's wait status shows: SIGINT or SIGQUIT when it ended
// by one or exited with 130 or 131; 0 otherwise.
int stepInterrupt(int waitStatus);

// The process group that interrupts are forwarded to; 0 when no step runs.
void setStepGroup(pid_t group);

// The signals a child gets default actions for: all of them, except those
// ignored at start.
sigset_t childDefaultSignals();

// The controlling terminal when tolvik's process group is in its foreground
// (the terminal can then be handed to a step); -1 otherwise.
int foregroundTerminal();
// Makes tolvik's own process group the foreground of `terminal` again.
void takeTerminalBack(int terminal);
// Makes `group` the foreground of `terminal`.
void handTerminal(int terminal, pid_t group);
// True when `group` is the foreground of `terminal` (-1: no terminal).
bool inForegroundOf(int terminal, pid_t group);

// Stops tolvik's process group as Ctrl-Z stops a job, and returns once it is
// continued; at once when no job-control shell is left to continue the group,
// as the kernel then discards the stop.
void stopRunWithJob();

// Blocks the given signals for its lifetime.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> signals);
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Blocks SIGINT, SIGQUIT, SIGTERM and SIGHUP: while they are blocked, starting
// a step and recording its group is one step for the forwarding handler.
SignalsBlocked interruptsBlocked();

}  // namespace tolvik::base
