#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "osdetect/osinfo.h"

namespace tolvik::registry {

// The OS directory under the packages root made for the system `info`
// describes: the candidate MatchesID picks, else the first (in listing order)
// whose name and the ID begin one another ignoring case; an empty ID fits by
// MatchesID alone. Symbolic links are never candidates. A directory whose name
// ends in -amd64, -x86_64, -arm64 or -aarch64 serves only that architecture
// (the ID's own ending, else the machine's), is matched by the name without
// the ending, and wins over an unqualified directory that fits as well.
// No directory when none fits; fails when the root cannot be listed.
struct OSDirChoice {
  std::string name;  // as listed
  std::string path;  // the packages root joined with the name
};
base::Expected<std::optional<OSDirChoice>> findOSDir(const std::string& packagesDir, const osdetect::OSInfo& info);

}  // namespace tolvik::registry
