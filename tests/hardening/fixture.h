#pragma once

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/texts.h"

// Fixture roots for the odd-input tests: a packages root with one OS directory,
// and a tolvik run that cannot hang the test.
namespace tolvik::test {

inline const std::string osID = "ubuntu-22.04";

class PackagesRoot {
 public:
  const std::string& path() const { return dir_.path(); }
  // The OS directory for osID.
  std::string osDir() const { return dir_ / osID; }
  std::string folder(const std::string& name) const { return osDir() + "/" + name; }

  // A package folder with a manifest and an install script.
  void addPackage(const std::string& folderName, const std::string& manifest,
                  const std::string& script = "exit 0\n") const;

 private:
  TempDir dir_;
};

// tolvik with `args`, then "-p ROOT --os ID"; killed after `seconds`, which
// shows as status 137.
RunOutput tolvikOn(const PackagesRoot& root, std::vector<std::string> args, int seconds = 60,
                   const RunOptions& options = {});

// What `list` prints, without styles, for the given rows (each a whole line).
std::string listTable(const std::vector<std::string>& rows);
// What `list` prints, without styles, when the root has nothing for osID.
std::string listEmpty(const std::string& rootArgument);
// A list row: each value followed by `pad` blanks up to its column width.
struct Cell {
  std::string text;
  int pad = 0;
};
std::string listRow(const Cell& name, const Cell& version, bool available, const std::string& description);

// Expected install output, without styles; durations shown as "(Ns)".
std::string systemLine();  // the heading of `install --os ID`
std::string installHeader(const std::vector<std::string>& order);
std::string installSuccess(int position, int total, const std::string& name);
std::string installFailure(int position, int total, const std::string& name, const std::string& error);

// The summary block of an install run with these failures ("name: error").
std::string summary(int succeeded, const std::vector<std::string>& failures);

}  // namespace tolvik::test
