/*
 * Implements WorkingDir: the constructor saves the current directory before moving, and the
 * destructor moves back.
 */
#include "fixture.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace tolvik::registry::fixture {

WorkingDir::WorkingDir(const std::string& dir) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr || chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
  saved_ = buffer;
}

WorkingDir::~WorkingDir() {
  // Staying in the wrong directory would mislead later tests, so the process aborts instead.
  if (chdir(saved_.c_str()) != 0) std::abort();
}

}  // namespace tolvik::registry::fixture
