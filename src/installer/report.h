#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The machine-readable account of one install run (install --report FILE),
// for fleet tools that must not parse the console text. The format carries a
// version number; fields are only ever added to it.
namespace tolvik::installer {

inline constexpr int reportFormat = 1;

enum class PackageStatus { Installed, Failed, NotStarted };

struct PackageReport {
  std::string name;
  std::string version;
  PackageStatus status = PackageStatus::NotStarted;
  std::int64_t durationNs = 0;
  std::string error;       // failed only
  std::string outputTail;  // failed only: the end of the script's output
  // For the install history (not part of the report): SHA-256 of the
  // manifest and the script as they ran; empty when not known.
  std::string manifestSha256;
  std::string scriptSha256;
};

struct RunReport {
  std::string toolVersion;
  std::string osID;
  std::string osDistro;
  std::string arch;
  std::string osDir;  // empty when the packages root has none for this system
  // The options of the run, as typed.
  std::string packagesDir;
  std::vector<std::string> requested;
  bool all = false;
  bool dryRun = false;
  bool verbose = false;
  std::string os;
  // Every package of the install order, in that order.
  std::vector<PackageReport> packages;
  bool interrupted = false;
  std::string error;  // the run's closing error; empty on success
  int exitStatus = 0;
};

// A JSON string: valid UTF-8 passes through, control characters are escaped
// and a byte that starts no valid sequence becomes U+FFFD.
std::string jsonString(std::string_view text);
// A JSON string, or null for an empty text.
std::string jsonOptionalString(std::string_view text);
// A JSON array of strings, on one line.
std::string jsonList(const std::vector<std::string>& items);
// "installed", "failed", "not started".
const char* statusName(PackageStatus status);

// The report as a JSON document, ending with a line break.
std::string reportJson(const RunReport& report);

// Writes the report to a temporary file beside `path` and renames it onto
// `path`, so that a reader sees the old report or the whole new one.
// On failure: "无法写入安装报告 PATH: REASON".
base::Expected<void> writeReport(const std::string& path, const RunReport& report);

}  // namespace tolvik::installer
