#pragma once

// A packages root in a temporary directory and helpers for running
// `tolvik install` on it with --os, for the install end-to-end tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/texts.h"

namespace tolvik::test {

// The OS directory the fixtures use, and the system line --os prints for it.
inline const std::string fixtureOS = "ubuntu-22.04";
inline const std::string systemLine = "\n🔍 当前系统: Ubuntu (ubuntu-22.04)\n\n";

class InstallFixture : public testing::Test {
 protected:
  // Writes a package folder: its manifest and, unless `script` is null, its install.sh.
  std::string addPackage(const std::string& folder, const std::string& manifest, const char* script = "true\n") {
    const std::string dir = packageDir(folder);
    writePackage(dir, manifest, script, 0644);
    return dir;
  }

  std::string packageDir(const std::string& folder) const { return root / (fixtureOS + "/" + folder); }
  std::string script(const std::string& folder) const { return packageDir(folder) + "/install.sh"; }

  // `tolvik install ARGS -p ROOT --os ubuntu-22.04`
  RunOutput install(std::vector<std::string> args, RunOptions options = {}) const {
    args.insert(args.begin(), "install");
    args.insert(args.end(), {"-p", root.path(), "--os", fixtureOS});
    return tolvik(args, options);
  }

  // Options whose environment carries LOG, the file that scripts and
  // commands append their steps to.
  RunOptions logged() const {
    RunOptions options;
    options.env.push_back("LOG=" + logPath());
    return options;
  }
  std::string logPath() const { return scratch / "steps.log"; }
  std::string steps() const { return readFile(logPath()); }

  TempDir root;
  TempDir scratch;  // logs and markers written by scripts, outside the packages root
};

}  // namespace tolvik::test
