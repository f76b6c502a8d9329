#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// What import learns from one package file, whichever family it belongs to.
namespace tolvik::importer {

enum class Family { Deb, Rpm };

// A version constraint's operator; None for a bare name.
enum class Op { None, Less, LessEqual, Equal, GreaterEqual, Greater };

// "name (op version)": one name a package needs or offers.
struct Relation {
  std::string name;
  Op op = Op::None;
  std::string version;
};

// One dependency: the first alternative that can be had satisfies it.
using Alternatives = std::vector<Relation>;

struct PackageMeta {
  Family family = Family::Deb;
  std::string path;  // the file it was read from
  std::string name, version, arch, summary;
  std::vector<Alternatives> depends;  // Depends and Pre-Depends, or Requires
  std::vector<Relation> provides;
  std::vector<std::string> files;  // RPM only: the paths it installs (file requires)
};

// The text of a relation as its family writes it: "libc6 (>= 2.34)", "libc.so.6 >= 2".
std::string relationText(Family family, const Relation& relation);
std::string alternativesText(Family family, const Alternatives& alternatives);

// Whether `version` meets the constraint of `relation`, by the family's order.
bool satisfies(Family family, const Relation& relation, std::string_view version);

// Reads a .deb or .rpm file, chosen by its contents.
base::Expected<PackageMeta> ReadPackage(const std::string& path);

}  // namespace tolvik::importer
