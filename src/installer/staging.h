#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "registry/package.h"
#include "trust/sumlist.h"

// The packages of an install run from a verified medium, copied into a
// private directory before the first of them runs, so that what runs is
// exactly what was checked against the list of sums, whatever happens to the
// medium afterwards.
namespace tolvik::installer {

// Where staging directories are made: $TOLVIK_STAGING_DIR when set and not
// empty, else /var/cache/tolvik (on the system disk, unlike a tmpfs /tmp,
// and seldom mounted noexec, so payloads beside a script can be run).
std::string stagingParent();

class Staging {
 public:
  // Copies, for each package, its folder and the file its script_path names
  // outside it (with the listed files beside that script), from
  // `packagesRoot` into a new directory under `parent` that mirrors the
  // root's layout. Every file is read through held directories without
  // following links, hashed while it is copied and held against the list;
  // links are made again with their listed text; each copy takes its mode
  // from the list. Fails, leaving nothing behind, at the first file that is
  // unlisted, changed, missing or not a regular file, when the space is
  // short ("暂存空间不足: …"), or when `interrupted` gives a signal (the
  // run's interrupt, asked between files).
  static base::Expected<Staging> Stage(const trust::SumList& list, const std::string& packagesRoot,
                                       const std::vector<const registry::Package*>& packages,
                                       const std::string& parent, const std::function<int()>& interrupted);

  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  // Removes the staging directory and everything in it.
  ~Staging();

  const std::string& Dir() const { return dir_; }
  // The package as it runs from the copy: AbsDir and AbsScript inside the
  // staging directory. A package that was not staged is returned as it is.
  const registry::Package& Staged(const registry::Package& pkg) const;

 private:
  Staging(std::string dir, int lock) : dir_(std::move(dir)), lock_(lock) {}

  std::string dir_;
  int lock_ = -1;  // the directory, opened and locked: no other run takes it for abandoned
  std::map<std::string, registry::Package> packages_;
};

}  // namespace tolvik::installer
