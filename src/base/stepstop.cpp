#include "base/stepstop.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "base/jobcontrol.h"

namespace tolvik::base {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended step has between SIGTERM and SIGKILL.
constexpr std::chrono::seconds endGrace{5};

std::string signalAbbreviation(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
}

std::string stopReason(int signal) {
  const std::string stoppedBy = "步骤被 " + signalAbbreviation(signal) + " 停止";
  if (signal == SIGTTIN || signal == SIGTTOU) return stoppedBy + ": 脚本试图在后台使用终端, 已终止";
  return stoppedBy + ", 无人能让它继续, 已终止";
}

}  // namespace

void StepStops::stopped(int signal) {
  if (reason_) {
    // Being ended: it must run to meet its SIGTERM.
    kill(-group_, SIGCONT);
    return;
  }
  if (inForegroundOf(terminal_, group_)) {
    takeTerminalBack(terminal_);
    // Stopped with the job, or the stop was discarded as no shell is left to
    // continue tolvik: either way the step goes on as the terminal allows.
    stopRunWithJob();
    resume();
    return;
  }
  end(signal);
}

void StepStops::resume() {
  // After `fg` tolvik is in the foreground again and hands it on; after `bg`
  // the step goes on in the background, and ends if it then needs the terminal.
  if (inForegroundOf(terminal_, getpgrp())) handTerminal(terminal_, group_);
  kill(-group_, SIGCONT);
}

void StepStops::end(int signal) {
  reason_ = stopReason(signal);
  killAt_ = Clock::now() + endGrace;
  kill(-group_, SIGTERM);
  kill(-group_, SIGCONT);
}

void StepStops::tick() {
  if (!reason_ || killed_ || Clock::now() < killAt_) return;
  killed_ = true;
  kill(-group_, SIGKILL);
}

}  // namespace tolvik::base
