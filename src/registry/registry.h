#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "osdetect/osinfo.h"
#include "registry/package.h"

namespace tolvik::registry {

// The packages of the target system, keyed by lower-case name.
class Registry {
 public:
  // Exact key, else the first key (in name order) containing the lower-cased name.
  base::Expected<const Package*> Get(std::string_view name) const;
  // Every package, ascending by Name.
  std::vector<const Package*> List() const;
  const std::string& BaseDir() const { return baseDir; }

 private:
  friend base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info);

  std::map<std::string, std::unique_ptr<Package>, std::less<>> packages;
  const osdetect::OSInfo* osInfo = nullptr;
  std::string baseDir;
};

// The OS directory under the packages root made for the system `info`
// describes: the candidate MatchesID picks, else the first (in listing order)
// whose name and the ID begin one another ignoring case. Symbolic links are
// never candidates. No directory when the root cannot be listed or none fits.
std::optional<std::string> findOSDir(const std::string& packagesDir, const osdetect::OSInfo& info);

// Chooses the OS directory for `info` under the packages root and loads every
// package folder in it.
base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info);

}  // namespace tolvik::registry
