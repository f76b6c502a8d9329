#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "osdetect/osinfo.h"
#include "registry/manifest.h"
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

// One package folder as loading read it, shown to a caller that looks closer
// than the registry does (check). It lives for the call it is handed to.
struct FolderRead {
  const std::string& name;     // the folder's name as listed
  const Package* package;      // where the registry keeps it; null when the folder gives none
  ManifestDetail& detail;      // the manifest read and where its parts stand (the visitor may take them)
  const base::Error* failure;  // why the folder gives no package; null when it gives one
};

// What a caller of loadOSDir sees of the walk: the number of package folders
// once they are listed, then each folder as it is read, on the thread that
// read it (any order; never the same folder twice).
struct FolderVisitor {
  std::function<void(std::size_t count)> listed;
  std::function<void(std::size_t index, const FolderRead& folder)> read;
};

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
  friend base::Expected<Registry> loadOSDir(const base::Directory& osDir, Availability availability,
                                            const FolderVisitor& visitor);

  std::map<std::string, std::unique_ptr<Package>, std::less<>> packages;
  // Packages that a later folder giving the same name hid: not listed, but
  // kept, so that what a visitor saw of them stays valid.
  std::vector<std::unique_ptr<Package>> hidden;
  std::string baseDir;
  std::vector<SkippedFolder> skipped;
};

// Chooses the OS directory for `info` under the packages root and loads every
// package folder in it. Fails when the root cannot be listed. With
// Availability::skip every package stays unavailable, for callers that only
// want names and descriptions.
base::Expected<Registry> Load(const std::string& packagesDir, const osdetect::OSInfo& info,
                              Availability availability = Availability::check);

// Loads every package folder (an entry that is a directory itself, not a
// link) of the OS directory held open as `osDir`, on every core. Of two
// folders giving the same package, the later in listing order wins. Fails when
// the directory cannot be listed.
base::Expected<Registry> loadOSDir(const base::Directory& osDir, Availability availability,
                                   const FolderVisitor& visitor = {});

}  // namespace tolvik::registry
