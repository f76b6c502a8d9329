#include "hardening/jobs.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace tolvik::test {

namespace {

// The fields of /proc/PID/stat after the command name: state, parent, ...
std::string statAfterName(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? std::string() : stat.substr(close + 2);
}

}  // namespace

std::string announcePid(const PackagesRoot& root, const std::string& name) {
  const std::string file = root.path() + "/" + name;
  return "echo $$ > \"" + file + ".tmp\" && mv \"" + file + ".tmp\" \"" + file + "\"\n";
}

std::string waitForGo(const PackagesRoot& root) {
  // Stops waiting when the root is gone too: a step whose tolvik was killed
  // outlives its test, which may remove the root before the step sees go.
  return "while [ ! -e \"" + root.path() + "/go\" ] && [ -d \"" + root.path() + "\" ]; do sleep 0.1; done\n";
}

char processState(pid_t pid) {
  const std::string fields = statAfterName(pid);
  return fields.empty() ? '?' : fields[0];
}

bool waitForState(pid_t pid, char state, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (processState(pid) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

pid_t parentOf(pid_t pid) {
  std::istringstream fields(statAfterName(pid));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return fields ? parent : -1;
}

}  // namespace tolvik::test
