/*
 * Checks the two environments an install builds. The script gets the inherited entries, six
 * TOLVIK_ variables from the package and the system, then the package's env_vars. Pre and post
 * commands get only the inherited entries plus env_vars. A repeated name keeps only its last
 * entry, at that last place.
 */
#include "installer/package_env.h"

#include <gtest/gtest.h>

namespace tolvik::installer {
namespace {

using Env = std::vector<std::string>;

// A package with a name, version and folder, for the TOLVIK_PKG_ variables.
registry::Package samplePackage() {
  registry::Package pkg;
  pkg.Name = "jdk";
  pkg.Version = "17.0.2";
  pkg.AbsDir = "/media/usb/packages/kylin-v10/jdk";
  return pkg;
}

// A system with an ID, package manager and architecture, for the TOLVIK_OS_ID, TOLVIK_PKG_MANAGER
// and TOLVIK_ARCH variables.
osdetect::OSInfo sampleSystem() {
  osdetect::OSInfo os;
  os.ID = "kylin-V10";
  os.PackageManager = "dnf";
  os.Arch = "arm64";
  return os;
}

// The inherited entries keep their order, and the six variables follow in a fixed order.
TEST(ScriptEnvironment, InheritedThenSixVariablesInOrder) {
  Env env = scriptEnvironment({"PATH=/bin", "PWD=/home/op"}, samplePackage(), sampleSystem());
  EXPECT_EQ(
      env, (Env{"PATH=/bin", "PWD=/home/op", "TOLVIK_PKG_DIR=/media/usb/packages/kylin-v10/jdk", "TOLVIK_PKG_NAME=jdk",
                "TOLVIK_PKG_VERSION=17.0.2", "TOLVIK_OS_ID=kylin-V10", "TOLVIK_PKG_MANAGER=dnf", "TOLVIK_ARCH=arm64"}));
}

// Empty package or system fields still give each variable, with an empty value such as
// "TOLVIK_PKG_DIR=".
TEST(ScriptEnvironment, EmptyFieldsStillGiveTheVariables) {
  registry::Package pkg;
  pkg.Name = "bare";
  Env env = scriptEnvironment({}, pkg, osdetect::OSInfo{});
  EXPECT_EQ(env, (Env{"TOLVIK_PKG_DIR=", "TOLVIK_PKG_NAME=bare",
                      "TOLVIK_PKG_VERSION=", "TOLVIK_OS_ID=", "TOLVIK_PKG_MANAGER=", "TOLVIK_ARCH="}));
}

// Of a repeated name only the last entry stays, where it stands: env_vars
// override TOLVIK_ variables and inherited ones; TOLVIK_ overrides inherited.
TEST(ScriptEnvironment, LaterEntriesOverrideEarlierOnes) {
  // HOME=/root and TOLVIK_ARCH=old are dropped from the inherited part, and TOLVIK_OS_ID moves to
  // the end with its custom value. The env_vars come last in name order: HOME, JAVA_HOME,
  // TOLVIK_OS_ID.
  registry::Package pkg = samplePackage();
  pkg.EnvVars = {{"TOLVIK_OS_ID", "custom"}, {"JAVA_HOME", "/opt/jdk"}, {"HOME", "/srv"}};
  Env env = scriptEnvironment({"HOME=/root", "TOLVIK_ARCH=old", "LANG=C", "PATH=/bin"}, pkg, sampleSystem());
  EXPECT_EQ(env, (Env{"LANG=C", "PATH=/bin", "TOLVIK_PKG_DIR=/media/usb/packages/kylin-v10/jdk", "TOLVIK_PKG_NAME=jdk",
                      "TOLVIK_PKG_VERSION=17.0.2", "TOLVIK_PKG_MANAGER=dnf", "TOLVIK_ARCH=arm64", "HOME=/srv",
                      "JAVA_HOME=/opt/jdk", "TOLVIK_OS_ID=custom"}));
}

// No TOLVIK_ variables are added, so an inherited TOLVIK_PKG_NAME passes through as it is. An
// empty value still gives "EMPTY=".
TEST(CommandEnvironment, InheritedThenEnvVarsWithoutToolVariables) {
  Env env = commandEnvironment({"PATH=/bin", "TOLVIK_PKG_NAME=outer", "HOME=/root"}, {{"HOME", "/srv"}, {"EMPTY", ""}});
  EXPECT_EQ(env, (Env{"PATH=/bin", "TOLVIK_PKG_NAME=outer", "EMPTY=", "HOME=/srv"}));
}

}  // namespace
}  // namespace tolvik::installer
