#pragma once

#include <string>
#include <vector>

// Real package files built at test time: .deb files with dpkg-deb and .rpm
// files with rpmbuild, each holding one small file under /usr/share.
namespace tolvik::test {

// Every field has an initialiser, so that a record names only the fields it
// needs (designated initialisers leave the rest out without a warning).
struct DebFields {
  std::string name{}, version{}, arch = "all";
  std::string depends{}, preDepends{}, provides{};  // control fields, empty: absent
  std::string description = "test package";
};

struct RpmFields {
  std::string name{}, version{}, release = "1", arch = "noarch";
  std::vector<std::string> requires_{}, provides{};  // one "Requires:" / "Provides:" line each
  std::string summary = "test package";
  std::string epoch{};  // empty: none
};

// Builds the package into `dir` under the name its family gives it
// (NAME_VERSION_ARCH.deb, NAME-VERSION-RELEASE.ARCH.rpm) and returns its path.
std::string buildDeb(const std::string& dir, const DebFields& fields);
std::string buildRpm(const std::string& dir, const RpmFields& fields);

// Whether a program is on the tests' PATH.
bool onPath(const std::string& program);

}  // namespace tolvik::test
