#pragma once

#include <string>

#include "base/error.h"

namespace tolvik::installer {

// Makes an install script executable (mode 0755) before it runs, where that
// is needed and allowed. The mode is left as it is when it is 0755 already,
// when the script (following links) lies outside the packages root, or when
// the file system is read-only: bash runs the script by name and needs no
// execute bit. Any other failure is "无法设置脚本执行权限: chmod PATH: REASON".
// With `dryRun` nothing is changed, and the answer is the one a real run would give.
base::Expected<void> prepareScriptMode(const std::string& script, const std::string& packagesRoot, bool dryRun);

}  // namespace tolvik::installer
