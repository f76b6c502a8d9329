/*
 * Builds "NAME=value" environment lists for install scripts and commands. Each list starts with
 * the inherited entries and appends new ones after them, then passes the result through
 * base::dedupEnvironment. Neither builder checks variable names; checkEnvNames does that
 * separately.
 */
#include "installer/package_env.h"

#include "base/environment.h"
#include "base/quote.h"

namespace tolvik::installer {

namespace {

void appendVars(std::vector<std::string>& env, const EnvVars& vars) {
  // A std::map iterates in name order, so the variables are appended sorted by name. Only the name
  // is split at the first "=", so a value may itself contain "=".
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
}

}  // namespace

std::vector<std::string> scriptEnvironment(const std::vector<std::string>& inherited, const registry::Package& pkg,
                                           const osdetect::OSInfo& os) {
  std::vector<std::string> env = inherited;
  env.push_back("TOLVIK_PKG_DIR=" + pkg.AbsDir);
  env.push_back("TOLVIK_PKG_NAME=" + pkg.Name);
  env.push_back("TOLVIK_PKG_VERSION=" + pkg.Version);
  env.push_back("TOLVIK_OS_ID=" + os.ID);
  env.push_back("TOLVIK_PKG_MANAGER=" + os.PackageManager);
  env.push_back("TOLVIK_ARCH=" + os.Arch);
  // The package's own env_vars come after the TOLVIK_ entries and so follow them in the list
  // handed to dedupEnvironment.
  appendVars(env, pkg.EnvVars);
  return base::dedupEnvironment(env);
}

base::Expected<void> checkEnvNames(const EnvVars& vars) {
  for (const auto& [name, value] : vars) {
    if (name.empty() || name.find('=') != std::string::npos) {
      return base::fail("env_vars 中的变量名无效: " + base::quote(name));
    }
  }
  return {};
}

std::vector<std::string> commandEnvironment(const std::vector<std::string>& inherited, const EnvVars& extra) {
  std::vector<std::string> env = inherited;
  appendVars(env, extra);
  return base::dedupEnvironment(env);
}

}  // namespace tolvik::installer
