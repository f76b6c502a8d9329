#pragma once

#include <string>
#include <vector>

namespace tolvik::osdetect {

// Description of the system that packages are installed on.
struct OSInfo {
  std::string Name;
  std::string Distro;
  std::string Version;
  std::string VersionID;
  std::string Kernel;
  std::string Arch;
  std::string PackageManager;
  std::string ID;
  std::vector<std::string> IDLike;

  // The candidate that equals ID ignoring case, else the first that equals an
  // IDLike word (earlier word first); empty when none fits.
  std::string MatchesID(const std::vector<std::string>& candidates) const;

  bool operator==(const OSInfo&) const = default;
};

}  // namespace tolvik::osdetect
