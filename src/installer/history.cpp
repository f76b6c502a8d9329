/*
 * Builds one compact JSON line for each install run and appends it to a log file. fillCaller fills
 * the caller fields of a HistoryEntry from the process's real uid, $SUDO_USER and /proc. The
 * caller sets the times, root, signer and run report. historyLine then turns the whole entry into
 * one line, using small helpers for the packages, the caller and the packages root. appendHistory
 * writes that line, in a single write, to the path that historyPath chooses.
 */
#include "installer/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"

namespace tolvik::installer {

namespace {

using base::jsonList;
using base::jsonOptionalString;
using base::jsonString;

constexpr const char* defaultPath = "/var/log/tolvik/history.jsonl";
// The kernel's "no login uid", (uid_t)-1.
constexpr const char* noLoginUid = "4294967295";

// Unlike the report's package object, this one carries the manifest and script hashes but not the
// duration, error or output tail.
std::string packageLine(const PackageReport& pkg) {
  return "{\"name\":" + jsonString(pkg.name) + ",\"version\":" + jsonString(pkg.version) +
         ",\"status\":" + jsonString(statusName(pkg.status)) +
         ",\"manifest_sha256\":" + jsonOptionalString(pkg.manifestSha256) +
         ",\"script_sha256\":" + jsonOptionalString(pkg.scriptSha256) + "}";
}

std::string packagesLine(const std::vector<PackageReport>& packages) {
  std::string out = "[";
  // A comma goes before every element except the first, so an empty list gives "[]".
  for (std::size_t i = 0; i < packages.size(); ++i) out += (i ? "," : "") + packageLine(packages[i]);
  return out + "]";
}

std::string whoLine(const HistoryEntry& entry) {
  // login_uid is a bare number, or the literal null when the login uid is absent; uid is always
  // written as a number.
  return "{\"uid\":" + std::to_string(entry.uid) + ",\"sudo_user\":" + jsonOptionalString(entry.sudoUser) +
         ",\"login_uid\":" + (entry.loginUid ? std::to_string(*entry.loginUid) : "null") + "}";
}

std::string rootLine(const HistoryEntry& entry) {
  return "{\"path\":" + jsonString(entry.packagesRoot) + ",\"uuid\":" + jsonOptionalString(entry.filesystemUuid) +
         ",\"label\":" + jsonOptionalString(entry.filesystemLabel) + "}";
}

// /proc/self/cmdline ends each argument with a NUL byte, so "tolvik\0install\0" splits into
// {"tolvik", "install"}. Bytes after the last NUL are dropped, and an unreadable file gives an
// empty list.
std::vector<std::string> commandLine() {
  auto bytes = base::readFile("/proc/self/cmdline");
  if (!bytes) return {};
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(bytes->substr(start, end - start));
  }
  return words;
}

std::optional<unsigned> loginUid() {
  auto text = base::readFile("/proc/self/loginuid");
  // An unreadable or empty file and the no-login value all count as absent.
  if (!text || text->empty() || *text == noLoginUid) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text->c_str(), &end, 10);
  // Only a trailing newline may follow the digits: "1000\n" gives 1000, while "1000x" gives no
  // value.
  if (*end != '\0' && *end != '\n') return std::nullopt;
  return unsigned(value);
}

}  // namespace

std::string historyPath() {
  const char* chosen = std::getenv("TOLVIK_HISTORY");
  // A variable that is set but empty falls back to the default path.
  return chosen != nullptr && *chosen != '\0' ? chosen : defaultPath;
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
  // to_time_t drops fractions of a second, so the stamp has whole seconds in UTC; the 20
  // characters and the NUL fit in 32 bytes.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string historyLine(const HistoryEntry& entry) {
  const RunReport& run = entry.run;
  // The closing "\n" makes each entry exactly one line of the log, which is what appendHistory
  // appends.
  return "{\"format\":" + std::to_string(historyFormat) + ",\"start\":" + jsonString(utcTimestamp(entry.start)) +
         ",\"end\":" + jsonString(utcTimestamp(entry.end)) + ",\"tolvik_version\":" + jsonString(run.toolVersion) +
         ",\"who\":" + whoLine(entry) + ",\"command\":" + jsonList(entry.command) +
         ",\"packages_root\":" + rootLine(entry) + ",\"signer\":" + jsonOptionalString(entry.signer) +
         ",\"list_sha256\":" + jsonOptionalString(entry.listSha256) + ",\"os\":" + jsonString(run.osID) +
         ",\"packages\":" + packagesLine(run.packages) + ",\"interrupted\":" + (run.interrupted ? "true" : "false") +
         ",\"error\":" + jsonOptionalString(run.error) + ",\"exit_status\":" + std::to_string(run.exitStatus) + "}\n";
}

base::Expected<void> appendHistory(const std::string& path, const std::string& line) {
  auto failure = [&](int error) { return base::fail(base::errnoError("无法写入安装历史 " + path, error)); };
  // Only the last directory level is created, so a missing grandparent fails with ENOENT; an
  // existing directory is accepted through EEXIST.
  if (const std::string dir = base::parentDir(path); mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return failure(errno);
  }
  // O_APPEND puts every write at the current end of the file, and O_NOFOLLOW refuses a log that is
  // itself a symbolic link. The 0640 mode applies only when the file is created.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0640);
  if (fd < 0) return failure(errno);
  // One write, so that lines of runs that end together do not interleave.
  const ssize_t written = write(fd, line.data(), line.size());
  // A short write counts as a full disk: writing 300 of 400 bytes fails with ENOSPC.
  int error = written < 0 ? errno : written != ssize_t(line.size()) ? ENOSPC : 0;
  // A character device such as /dev/null has nothing to sync.
  if (error == 0 && fsync(fd) != 0 && errno != EINVAL) error = errno;
  // A close error is reported only when nothing failed before it, so the first failure is the one
  // returned.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return failure(error);
  return {};
}

void fillCaller(HistoryEntry& entry) {
  // getuid gives the real uid, not the effective one. The start, end, root, signer and run fields
  // are left untouched for the caller.
  entry.uid = getuid();
  const char* sudoUser = std::getenv("SUDO_USER");
  entry.sudoUser = sudoUser != nullptr ? sudoUser : "";
  entry.loginUid = loginUid();
  entry.command = commandLine();
}

}  // namespace tolvik::installer
