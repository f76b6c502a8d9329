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

// A package folder that was left out because its manifest could not be used.
struct SkippedFolder {
  std::string folder;  // the folder's name as listed
  std::string path;    // the folder's path under the OS directory
  base::Error reason;  // why loadPackage refused it
  // False for a folder with neither package.yaml nor package.yml, such as a
  // helper folder of shared scripts: no package was meant there.
  bool hasManifest = true;
};

// Whether loading looks for each package's folder and script (Package::Available).
enum class Availability { check, skip };

// The packages of the target system, keyed by lower-case name.
class Registry {
 public:
  // Exact key, else the failure of a folder of that name whose manifest
  // exists but cannot be used, else the first key (in name order) containing
  // the lower-cased name, else the failure Find gives (without its hint).
  base::Expected<const Package*> Get(std::string_view name) const;
  // The package whose name equals `name` ignoring case. When there is none,
  // a skipped folder of that name (lower-cased) is reported with its reason;
  // otherwise "软件包 [NAME] 不存在", with a second line naming a few
  // packages whose names contain it.
  base::Expected<const Package*> Find(std::string_view name) const;
  // Every package, ascending by Name.
  std::vector<const Package*> List() const;
  const std::string& BaseDir() const { return baseDir; }
  // The folders of the OS directory whose manifest could not be used, in listing order.
  const std::vector<SkippedFolder>& Skipped() const { return skipped; }

 private:
  const Package* exact(const std::string& key) const;
  const SkippedFolder* skippedAs(const std::string& key, bool withManifestOnly = false) const;
  std::string containingHint(const std::string& key) const;

  friend base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info,
                                       Availability availability);

  std::map<std::string, std::unique_ptr<Package>, std::less<>> packages;
  std::string baseDir;
  std::vector<SkippedFolder> skipped;
};

// Chooses the OS directory for `info` under the packages root and loads every
// package folder in it. Fails when the root cannot be listed. With
// Availability::skip every package stays unavailable, for callers that only
// want names and descriptions.
base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info,
                              Availability availability = Availability::check);

}  // namespace tolvik::registry
