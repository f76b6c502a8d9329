#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "osdetect/osinfo.h"
#include "registry/package.h"

// The environments handed to a package's install script and its commands.
namespace tolvik::installer {

using EnvVars = std::map<std::string, std::string>;

// `inherited`, then TOLVIK_PKG_DIR, TOLVIK_PKG_NAME, TOLVIK_PKG_VERSION,
// TOLVIK_OS_ID, TOLVIK_PKG_MANAGER and TOLVIK_ARCH, then the package's
// env_vars; of a name given more than once only the last entry stays.
std::vector<std::string> scriptEnvironment(const std::vector<std::string>& inherited, const registry::Package& pkg,
                                           const osdetect::OSInfo& os);

// Fails with "env_vars 中的变量名无效: %q" for the first name that no environment
// entry can carry: an empty one, or one holding "=" (as "A=B" it would set A).
base::Expected<void> checkEnvNames(const EnvVars& vars);

// `inherited`, then `extra`; of a name given more than once only the last
// entry stays.
std::vector<std::string> commandEnvironment(const std::vector<std::string>& inherited, const EnvVars& extra);

}  // namespace tolvik::installer
