#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

// Running one child process and waiting for it.
namespace tolvik::base {

enum class Output {
  Inherit,  // the tool's own stream
  Capture,  // into the result's buffer
  Discard,  // the null device
};

struct ProcessRequest {
  std::string program;            // looked up on PATH unless it holds a "/"
  std::vector<std::string> args;  // without the program name
  std::string dir;                // working directory; empty: the tool's own
  // Complete environment; duplicates are removed (last wins) before starting.
  // nullopt: the tool's own environment.
  std::optional<std::vector<std::string>> env;
  Output stdoutMode = Output::Inherit;
  Output stderrMode = Output::Inherit;  // Capture: into the same buffer as stdout, in write order
  // Captured text beyond this many bytes keeps only its last bytes.
  std::size_t captureLimit = std::size_t(1) << 20;
  // A step of an install run: the child runs in a process group of its own,
  // led by its guard (see stepguard.h) and, when tolvik is in the foreground
  // of a terminal, in that terminal's foreground until it ends. Interrupts
  // sent to tolvik are forwarded to that group; one typed at the terminal, or
  // the step's end by SIGINT or SIGQUIT, is an interrupt of the run, told in
  // the result's `interrupt`. A
  // stopped step is handled as stepstop.h says. No step starts once the run
  // was interrupted.
  bool step = false;
  // Called about four times a second while the child runs.
  std::function<void()> whileWaiting;
};

struct ProcessResult {
  std::string output;          // what was captured
  std::optional<Error> error;  // "exit status N", "signal: NAME", "exec: ..."
  bool notStarted = false;     // a step that did not start because the run was interrupted
  // For a step: the signal that interrupted the run before it started, while
  // it ran, or by its own end (SIGINT or SIGQUIT, exit 130 or 131); 0 when
  // none did.
  int interrupt = 0;
};

// Standard input is always the null device; the child starts with an empty
// signal mask and default signal actions. The run ends when the child exits,
// even if a background process it left keeps the output pipe open: that pipe
// is then drained by a detached process until its last writer closes it.
ProcessResult runProcess(const ProcessRequest& request);

}  // namespace tolvik::base
