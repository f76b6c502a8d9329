#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "check/finding.h"
#include "check/folder.h"
#include "registry/registry.h"

// Checking a packages root for what would make a package vanish or fail on
// the target machine. Only reads: runs nothing from the packages and changes
// nothing.
namespace tolvik::check {

// What checking one OS directory found. The folders are those the registry
// loaded from it; the findings come in package folder order.
class DirReport {
 public:
  const std::string& name() const { return name_; }
  std::size_t folders() const { return folders_; }
  // Calls `use` for each finding: folder by folder, each folder's grouped by
  // file in text order. A folder whose manifest could not be read is reported
  // from the registry's record of it, made when it is reached.
  void forEachFinding(const std::function<void(const Finding&)>& use) const;

 private:
  friend DirReport checkOSDir(const std::string& root, const std::string& name);
  Finding unread(const registry::SkippedFolder& folder) const;

  std::string name_;
  std::string path_;  // the OS directory as the user reaches it
  std::size_t folders_ = 0;
  std::optional<Finding> unlisted_;  // the directory could not be listed
  std::vector<Folder> read_;         // the folders whose manifest was read, in listing order
  registry::Registry registry_;
};

// The OS directories under the packages root: entries that are directories
// themselves (not links), in listing order. Fails when the root cannot be listed.
base::Expected<std::vector<std::string>> osDirNames(const std::string& root);

// Checks every package folder of the OS directory `name` under `root`.
DirReport checkOSDir(const std::string& root, const std::string& name);

}  // namespace tolvik::check
