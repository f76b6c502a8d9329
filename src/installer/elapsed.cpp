#include "installer/elapsed.h"

#include <string>

#include "base/jobcontrol.h"
#include "base/style.h"

namespace tolvik::installer {

namespace {

constexpr const char* eraseRow = "\r\x1b[K";

// The step may own the terminal meanwhile; with `stty tostop` a write from
// tolvik's background group would stop tolvik, unless SIGTTOU is blocked.
void writeNow(const std::string& text) {
  base::SignalsBlocked quiet({SIGTTOU});
  base::print(text);
  base::flushOutput();
}

}  // namespace

void ElapsedLine::update() {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_).count();
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  writeNow(eraseRow + base::styled(base::Style::Dim, "         ⏳ 已用时 " + std::to_string(seconds) + "s"));
}

void ElapsedLine::erase() {
  if (shownSeconds_ < 0) return;
  shownSeconds_ = -1;
  writeNow(eraseRow);
}

}  // namespace tolvik::installer
