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

// Planned: listed by a dry run, which installs nothing.
enum class PackageStatus { Installed, Planned, Failed, NotStarted };

struct PackageReport {
  std::string name;
  std::string version;
  PackageStatus status = PackageStatus::NotStarted;
  std::int64_t durationNs = 0;
  std::string error;       // failed only
  std::string outputTail;  // failed only: the end of the script's output
  // For the install history (not part of the report): SHA-256 of the
  // manifest and the script as they ran; empty when not known.
  std::string manifestSha256{};  // initialised, so that records may leave these two out
  std::string scriptSha256{};
};

// The options of an install run, as typed.
struct RunOptions {
  std::string packagesDir;
  std::vector<std::string> requested;  // empty with --all
  bool all = false;
  bool dryRun = false;
  bool verbose = false;
  std::string os;
};

struct RunReport {
  std::string toolVersion;
  std::string osID;
  std::string osDistro;
  std::string arch;
  std::string osDir;  // empty when the packages root has none for this system
  RunOptions options;
  // Every package of the install order, in that order.
  std::vector<PackageReport> packages;
  bool interrupted = false;
  std::string error;  // the run's closing error; empty on success
  int exitStatus = 0;
};

// "installed", "planned", "failed", "not started".
const char* statusName(PackageStatus status);

// The report as a JSON document, ending with a line break.
std::string reportJson(const RunReport& report);

// Checks, before anything runs, that a report can be written at `path`: an
// existing file that is not a regular one (a device, a FIFO, a stream reached
// through /proc such as /dev/stdout) must be writable; otherwise the file,
// symbolic links followed, must not be a directory and its directory must
// exist and be writable. On failure: "无法写入安装报告 PATH: REASON".
base::Expected<void> checkReportPath(const std::string& path);

// Writes the report. An existing file that is not a regular one is written
// in place (appended to), never replaced. Otherwise the report goes to a
// temporary file beside the file that `path` leads to (symbolic links
// followed, and kept) and is renamed onto it, so that a reader sees the old
// report or the whole new one (see base::replaceFile). On failure: "无法写入安装报告 PATH: REASON".
base::Expected<void> writeReport(const std::string& path, const RunReport& report);

}  // namespace tolvik::installer
