#include "package_files.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace tolvik::test {

namespace {

std::string debControl(const DebSpec& spec) {
  std::string text = "Package: " + spec.name + "\nVersion: " + spec.version + "\nArchitecture: " + spec.arch +
                     "\nMaintainer: Test <test@example.org>\n";
  if (!spec.preDepends.empty()) text += "Pre-Depends: " + spec.preDepends + "\n";
  if (!spec.depends.empty()) text += "Depends: " + spec.depends + "\n";
  if (!spec.provides.empty()) text += "Provides: " + spec.provides + "\n";
  return text + "Description: " + spec.description + "\n Longer text that import leaves out.\n";
}

std::string rpmSpecFile(const RpmSpec& spec) {
  std::string text = "Name: " + spec.name + "\nVersion: " + spec.version + "\nRelease: " + spec.release +
                     "\nSummary: " + spec.summary + "\nLicense: MIT\nBuildArch: " + spec.arch + "\nAutoReqProv: no\n";
  if (!spec.epoch.empty()) text += "Epoch: " + spec.epoch + "\n";
  for (const std::string& line : spec.requires_) text += "Requires: " + line + "\n";
  for (const std::string& line : spec.provides) text += "Provides: " + line + "\n";
  return text + "%description\nA test package.\n%install\nmkdir -p %{buildroot}/usr/share/" + spec.name + "\necho " +
         spec.name + " > %{buildroot}/usr/share/" + spec.name + "/file\n%files\n/usr/share/" + spec.name + "/file\n";
}

}  // namespace

std::string buildDeb(const std::string& dir, const DebSpec& spec) {
  const std::string tree = dir + "/tree-" + spec.name + "-" + spec.arch;
  writeFile(tree + "/DEBIAN/control", debControl(spec));
  writeFile(tree + "/usr/share/" + spec.name + "/file", spec.name + "\n");
  const std::string deb = dir + "/" + spec.name + "_" + spec.version + "_" + spec.arch + ".deb";
  const RunOutput built = run("/usr/bin/dpkg-deb", {"--root-owner-group", "-Zxz", "--build", tree, deb});
  EXPECT_EQ(built.status, 0) << built.err;
  run("/bin/rm", {"-rf", tree});
  return deb;
}

std::string buildRpm(const std::string& dir, const RpmSpec& spec) {
  const std::string top = dir + "/rpmbuild-" + spec.name;
  writeFile(top + "/package.spec", rpmSpecFile(spec));
  const RunOutput built =
      run("/usr/bin/rpmbuild", {"-bb", "--define", "_topdir " + top, "--define", "_rpmdir " + dir, "--define",
                                "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm", "--target", spec.arch,
                                top + "/package.spec"});
  EXPECT_EQ(built.status, 0) << built.err;
  run("/bin/rm", {"-rf", top});
  return dir + "/" + spec.name + "-" + spec.version + "-" + spec.release + "." + spec.arch + ".rpm";
}

bool onPath(const std::string& program) {
  return run("/bin/sh", {"-c", "command -v " + program + " >/dev/null"}).status == 0;
}

}  // namespace tolvik::test
