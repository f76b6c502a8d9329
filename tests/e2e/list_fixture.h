#pragma once

// A packages root in a temporary directory and helpers for running the
// report commands (list, info) on it, for their end-to-end tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/texts.h"

namespace tolvik::test {

// A terminal on standard output and nothing that turns styling off.
inline RunOptions styledTerminal() {
  RunOptions options;
  options.env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "TERM=xterm", "HOME=/tmp",
                 "LANG=C.UTF-8", privateLockFile(), "TOLVIK_HISTORY=/dev/null"};
  options.terminal = true;
  return options;
}

constexpr const char* ESC = "\x1b";

class ReportFixture : public testing::Test {
 protected:
  // A package folder under the ubuntu-22.04 directory; with a script when `withScript`.
  void addPackage(const std::string& folder, const std::string& manifest, bool withScript = true) {
    const std::string dir = root / ("ubuntu-22.04/" + folder);
    writePackage(dir, manifest, withScript ? "#!/bin/bash\n" : nullptr);
  }

  // `tolvik ARGS -p ROOT --os OS`
  RunOutput report(std::vector<std::string> args, const std::string& os = "ubuntu-22.04",
                   const RunOptions& options = {}) const {
    args.insert(args.end(), {"-p", root.path(), "--os", os});
    return tolvik(args, options);
  }

  TempDir root;
};

}  // namespace tolvik::test
