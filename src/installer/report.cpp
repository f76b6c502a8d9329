/*
 * Renders a RunReport as an indented JSON document and writes it to a path. resolveTarget follows
 * symbolic links step by step and decides how to write. A device, FIFO or /proc stream is appended
 * to in place, while a regular or missing file is replaced through base::replaceFile.
 * checkReportPath resolves the path before the run to catch targets that cannot be written.
 * writeReport resolves the path again when it writes.
 */
#include "installer/report.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/path.h"

namespace tolvik::installer {

using base::jsonBool;
using base::jsonList;
using base::jsonOptionalString;
using base::jsonString;

const char* statusName(PackageStatus status) {
  switch (status) {
    case PackageStatus::Installed: return "installed";
    case PackageStatus::Planned: return "planned";
    case PackageStatus::Failed: return "failed";
    case PackageStatus::NotStarted: break;
  }
  // NotStarted, and any value outside the four enumerators, both fall through to "not started".
  return "not started";
}

namespace {

std::string seconds(std::int64_t nanoseconds) {
  char buffer[32];
  // Nanoseconds become seconds with three decimals: 1234567890 gives "1.235".
  std::snprintf(buffer, sizeof buffer, "%.3f", double(nanoseconds) / 1e9);
  return buffer;
}

std::string packageJson(const PackageReport& pkg) {
  return "    {\n      \"name\": " + jsonString(pkg.name) + ",\n      \"version\": " + jsonString(pkg.version) +
         ",\n      \"status\": " + jsonString(statusName(pkg.status)) +
         ",\n      \"duration_seconds\": " + seconds(pkg.durationNs) +
         ",\n      \"error\": " + jsonOptionalString(pkg.error) +
         ",\n      \"output_tail\": " + jsonOptionalString(pkg.outputTail) + "\n    }";
}

std::string packagesJson(const std::vector<PackageReport>& packages) {
  // An empty list stays on one line. Otherwise the closing bracket sits at two spaces, level with
  // the "packages" key.
  if (packages.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < packages.size(); ++i) out += (i ? ",\n" : "") + packageJson(packages[i]);
  return out + "\n  ]";
}

std::string optionsJson(const RunOptions& options) {
  return "{\n    \"packages_dir\": " + jsonString(options.packagesDir) +
         ",\n    \"packages\": " + jsonList(options.requested) + ",\n    \"all\": " + jsonBool(options.all) +
         ",\n    \"dry_run\": " + jsonBool(options.dryRun) + ",\n    \"verbose\": " + jsonBool(options.verbose) +
         ",\n    \"os\": " + jsonString(options.os) + "\n  }";
}

// Where a report lands: the file a path leads to once its symbolic links are
// followed, and whether that file is written in place.
struct Target {
  // For a missing file, this is the name the walk reached; for an existing one, it is the final
  // non-link path.
  std::string path;
  bool exists = false;
  bool isDir = false;
  bool inPlace = false;  // not a regular file: a device, a FIFO, a stream
};

std::string readLink(const std::string& path) {
  std::string buffer(PATH_MAX, '\0');
  // readlink adds no NUL, so only its returned byte count is kept. On failure the empty result
  // leaves errno for resolveTarget to report.
  const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
  return size < 0 ? "" : buffer.substr(0, std::size_t(size));
}

// Follows the links of `path` one by one (at most 40, as the system does). A
// link into /proc (/dev/stdout, /dev/fd/N) names an open stream: it is
// written through, where it already points, never resolved to a file name.
// Fails with the errno of a step that cannot be read.
std::expected<Target, int> resolveTarget(const std::string& path) {
  std::string current = path;
  // At most 40 links are followed: a chain of 40 links ending in a file resolves, while a chain of
  // 41 ends in ELOOP.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      // A dangling link lands here with the link's target as the path, so the report would be
      // created there.
      if (errno == ENOENT) return Target{current};
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) {
      // A directory is neither written in place nor replaced; sockets and other non-regular files
      // count as in place.
      return Target{current, true, S_ISDIR(info.st_mode), !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)};
    }
    const std::string link = readLink(current);
    if (link.empty()) return std::unexpected(errno);
    // The path kept is the link itself, such as /dev/stdout, so that opening it reaches the stream
    // it already names.
    if (link.starts_with("/proc/")) return Target{current, true, false, true};
    // A relative link is taken relative to the directory that holds the link.
    current = link.starts_with('/') ? link : base::joinPath(base::parentDir(current), link);
  }
  return std::unexpected(ELOOP);
}

base::Error reportError(const std::string& path, int error) {
  // An empty path is shown as "" so that the message still names something.
  return base::errnoError("无法写入安装报告 " + (path.empty() ? std::string("\"\"") : path), error);
}

// A device, a FIFO or a stream: written where it is, never replaced; 0, or
// the errno of the first failure.
int writeInPlace(const std::string& path, std::string_view data) {
  // There is no O_CREAT here, because the target already exists, and no O_TRUNC, so existing data
  // stays and the report is appended.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  const bool written = base::writeAll(fd, data);
  // errno is saved before close can change it. A close error is reported only when the write
  // itself succeeded.
  const int writeError = errno;
  if (::close(fd) != 0 && written) return errno;
  return written ? 0 : writeError;
}

}  // namespace

std::string reportJson(const RunReport& report) {
  return "{\n  \"format\": " + std::to_string(reportFormat) +
         ",\n  \"tolvik_version\": " + jsonString(report.toolVersion) +
         ",\n  \"os\": {\n    \"id\": " + jsonString(report.osID) +
         ",\n    \"distro\": " + jsonString(report.osDistro) + ",\n    \"arch\": " + jsonString(report.arch) +
         "\n  },\n  \"os_dir\": " + jsonOptionalString(report.osDir) + ",\n  \"options\": " + optionsJson(report.options) +
         ",\n  \"packages\": " + packagesJson(report.packages) +
         ",\n  \"interrupted\": " + jsonBool(report.interrupted) +
         ",\n  \"error\": " + jsonOptionalString(report.error) +
         ",\n  \"exit_status\": " + std::to_string(report.exitStatus) + "\n}\n";
}

base::Expected<void> checkReportPath(const std::string& path) {
  // An empty path is rejected as ENOENT before any lookup.
  if (path.empty()) return base::fail(reportError(path, ENOENT));
  auto target = resolveTarget(path);
  if (!target) return base::fail(reportError(path, target.error()));
  if (target->inPlace) {
    // For in-place targets, only write permission is checked.
    if (::access(target->path.c_str(), W_OK) != 0) return base::fail(reportError(path, errno));
    return {};
  }
  // A trailing slash on a missing or regular target still fails as a directory: "out/" gives
  // EISDIR.
  if (target->isDir || path.ends_with('/')) return base::fail(reportError(path, EISDIR));
  // This is the directory of the resolved target, so a link into another directory checks that
  // directory.
  const std::string dir = base::parentDir(target->path);
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return base::fail(reportError(path, errno));
  if (!S_ISDIR(info.st_mode)) return base::fail(reportError(path, ENOTDIR));
  if (::access(dir.c_str(), W_OK) != 0) return base::fail(reportError(path, errno));
  return {};
}

base::Expected<void> writeReport(const std::string& path, const RunReport& report) {
  // The path is resolved again rather than relying on checkReportPath, since the target may have
  // changed during the run.
  auto target = resolveTarget(path);
  if (!target) return base::fail(reportError(path, target.error()));
  const std::string json = reportJson(report);
  if (target->inPlace) {
    if (const int error = writeInPlace(target->path, json); error != 0) return base::fail(reportError(path, error));
    return {};
  }
  // The resolved file is replaced, not the path given, so a symbolic link on the way stays in
  // place.
  auto replaced = base::replaceFile(target->path, json);
  if (!replaced) return base::fail(reportError(path, replaced.error()));
  return {};
}

}  // namespace tolvik::installer
