/*
 * Builds real .deb and .rpm files for tests. Control or spec text is generated from the field
 * records and written into a staging tree under `dir`. The tree is then handed to dpkg-deb or
 * rpmbuild run through the harness, and removed once the build finishes.
 */
#include "package_files.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace tolvik::test {

namespace {

std::string debControl(const DebFields& fields) {
  std::string text = "Package: " + fields.name + "\nVersion: " + fields.version + "\nArchitecture: " + fields.arch +
                     "\nMaintainer: Test <test@example.org>\n";
  if (!fields.preDepends.empty()) text += "Pre-Depends: " + fields.preDepends + "\n";
  if (!fields.depends.empty()) text += "Depends: " + fields.depends + "\n";
  if (!fields.provides.empty()) text += "Provides: " + fields.provides + "\n";
  // The indented line is the extended description that continues the short one on the Description
  // line.
  return text + "Description: " + fields.description + "\n Longer text that import leaves out.\n";
}

std::string rpmBuildRecipe(const RpmFields& fields) {
  // AutoReqProv: no stops rpmbuild from adding dependencies and provides found in the payload, so
  // the package carries only the listed Requires and Provides.
  std::string text = "Name: " + fields.name + "\nVersion: " + fields.version + "\nRelease: " + fields.release +
                     "\nSummary: " + fields.summary + "\nLicense: MIT\nBuildArch: " + fields.arch +
                     "\nAutoReqProv: no\n";
  if (!fields.epoch.empty()) text += "Epoch: " + fields.epoch + "\n";
  for (const std::string& line : fields.requires_) text += "Requires: " + line + "\n";
  for (const std::string& line : fields.provides) text += "Provides: " + line + "\n";
  return text + "%description\nA test package.\n%install\nmkdir -p %{buildroot}/usr/share/" + fields.name + "\necho " +
         fields.name + " > %{buildroot}/usr/share/" + fields.name + "/file\n%files\n/usr/share/" + fields.name +
         "/file\n";
}

}  // namespace

std::string buildDeb(const std::string& dir, const DebFields& fields) {
  const std::string tree = dir + "/tree-" + fields.name + "-" + fields.arch;
  writeFile(tree + "/DEBIAN/control", debControl(fields));
  writeFile(tree + "/usr/share/" + fields.name + "/file", fields.name + "\n");
  const std::string deb = dir + "/" + fields.name + "_" + fields.version + "_" + fields.arch + ".deb";
  // --root-owner-group records every file as owned by root whichever user runs the test; -Zxz
  // compresses with xz.
  const RunOutput built = run("/usr/bin/dpkg-deb", {"--root-owner-group", "-Zxz", "--build", tree, deb});
  // A failed build is recorded but its path is still returned, and the staging tree is removed
  // either way.
  EXPECT_EQ(built.status, 0) << built.err;
  run("/bin/rm", {"-rf", tree});
  return deb;
}

std::string buildRpm(const std::string& dir, const RpmFields& fields) {
  const std::string top = dir + "/rpmbuild-" + fields.name;
  writeFile(top + "/package.fields", rpmBuildRecipe(fields));
  const RunOutput built =
      run("/usr/bin/rpmbuild", {"-bb", "--define", "_topdir " + top, "--define", "_rpmdir " + dir, "--define",
                                "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm", "--target",
                                fields.arch, top + "/package.fields"});
  EXPECT_EQ(built.status, 0) << built.err;
  run("/bin/rm", {"-rf", top});
  // The name follows _build_name_fmt inside _rpmdir: name foo, version 1.0, release 1, arch noarch
  // gives dir/foo-1.0-1.noarch.rpm.
  return dir + "/" + fields.name + "-" + fields.version + "-" + fields.release + "." + fields.arch + ".rpm";
}

bool onPath(const std::string& program) {
  return run("/bin/sh", {"-c", "command -v " + program + " >/dev/null"}).status == 0;
}

}  // namespace tolvik::test
