#pragma once

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include "base/style.h"
#include "support/harness.h"

namespace tolvik::base {

// Runs `body` with standard output sent to a file and returns what reached it.
inline std::string captureStdout(const std::function<void()>& body) {
  test::TempDir dir;
  const std::string file = dir / "out";
  flushOutput();
  int saved = dup(STDOUT_FILENO);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  body();
  flushOutput();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return test::readFile(file);
}

}  // namespace tolvik::base
