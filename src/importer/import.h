#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

// Turning .deb and .rpm files into package folders of a packages root.
namespace tolvik::importer {

struct Request {
  std::string root;                 // the packages root
  std::string os;                   // the OS directory written under it
  std::vector<std::string> inputs;  // package files and directories holding them
  std::optional<std::string> baselinePath;
  std::optional<std::string> bundle;  // one folder of this name for the whole set
  bool dryRun = false;                // plan and report, write nothing
  bool archDirs = false;              // OS directories OS-amd64 and OS-arm64 instead of one
};

struct Report {
  std::vector<std::string> osDirs;               // the OS directories written
  std::size_t files = 0;                         // package files read
  std::vector<std::string> written, unchanged;   // folder names
  std::vector<std::string> notOurs;              // folders left alone: import did not make them
  std::vector<std::vector<std::string>> merged;  // folder name, then its members
  std::vector<std::string> assumed;              // dependencies assumed present on the target
  std::vector<std::string> refused;              // package files left out, with the reason
};

// Reads every package first, so a file that cannot be read fails the import
// before any folder is written.
base::Expected<Report> Import(const Request& request);

}  // namespace tolvik::importer
