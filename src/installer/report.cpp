#include "installer/report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.h"

namespace tolvik::installer {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  base::forEachRune(text, [&](const base::Rune& rune, std::size_t pos) {
    if (!rune.valid) {
      out += "\\ufffd";
      return;
    }
    switch (rune.value) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (rune.value < 0x20 || rune.value == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(rune.value));
      out += escaped;
      return;
    }
    out.append(text.substr(pos, rune.size));
  });
  return out + "\"";
}

std::string jsonOptionalString(std::string_view text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + jsonString(items[i]);
  return out + "]";
}

const char* statusName(PackageStatus status) {
  switch (status) {
    case PackageStatus::Installed: return "installed";
    case PackageStatus::Failed: return "failed";
    case PackageStatus::NotStarted: break;
  }
  return "not started";
}

namespace {

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string seconds(std::int64_t nanoseconds) {
  char buffer[32];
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
  if (packages.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < packages.size(); ++i) out += (i ? ",\n" : "") + packageJson(packages[i]);
  return out + "\n  ]";
}

std::string optionsJson(const RunReport& report) {
  return "{\n    \"packages_dir\": " + jsonString(report.packagesDir) +
         ",\n    \"packages\": " + jsonList(report.requested) + ",\n    \"all\": " + jsonBool(report.all) +
         ",\n    \"dry_run\": " + jsonBool(report.dryRun) + ",\n    \"verbose\": " + jsonBool(report.verbose) +
         ",\n    \"os\": " + jsonString(report.os) + "\n  }";
}

std::string temporaryPattern(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".XXXXXX";
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(std::size_t(written));
  }
  return true;
}

// mkostemp creates the file 0600; a report is as readable as any new file.
bool applyUsualMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

}  // namespace

std::string reportJson(const RunReport& report) {
  return "{\n  \"format\": " + std::to_string(reportFormat) +
         ",\n  \"tolvik_version\": " + jsonString(report.toolVersion) +
         ",\n  \"os\": {\n    \"id\": " + jsonString(report.osID) +
         ",\n    \"distro\": " + jsonString(report.osDistro) + ",\n    \"arch\": " + jsonString(report.arch) +
         "\n  },\n  \"os_dir\": " + jsonOptionalString(report.osDir) + ",\n  \"options\": " + optionsJson(report) +
         ",\n  \"packages\": " + packagesJson(report.packages) +
         ",\n  \"interrupted\": " + jsonBool(report.interrupted) +
         ",\n  \"error\": " + jsonOptionalString(report.error) +
         ",\n  \"exit_status\": " + std::to_string(report.exitStatus) + "\n}\n";
}

base::Expected<void> writeReport(const std::string& path, const RunReport& report) {
  std::string temporary = temporaryPattern(path);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  auto failure = [&](int error) { return base::fail(base::errnoError("无法写入安装报告 " + path, error)); };
  if (fd < 0) return failure(errno);
  const bool written = applyUsualMode(fd) && writeAll(fd, reportJson(report));
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return failure(error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure(error);
  }
  return {};
}

}  // namespace tolvik::installer
