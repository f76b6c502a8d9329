// Automatic detection of the running Linux system.
#include "osdetect/detect.h"

#include "base/process.h"
#include "base/text.h"
#include "osdetect/arch.h"
#include "osdetect/identifier.h"
#include "osdetect/pkgmanager.h"

namespace tolvik::osdetect {

namespace {

// Kylin ships with apt (Desktop) or with dnf and yum (Advanced Server) under
// the same name, so a Kylin system's package manager is looked for on the
// search path rather than read from the table of names.
std::string packageManagerOf(const OSInfo& info, std::string_view name, const std::vector<std::string>& related) {
  // The test is on info.ID as built by buildLinuxID, so ID must be set first; both callers set it
  // on the line before.
  if (info.ID.starts_with("kylin")) return detectPkgManager();
  return inferPackageManager(name, related);
}

// A missing key reads as empty, the same as a key present with an empty value.
std::string valueOf(const KeyValues& pairs, const std::string& key) {
  auto it = pairs.find(key);
  return it == pairs.end() ? std::string() : it->second;
}

void fillFromOSRelease(OSInfo& info, const KeyValues& pairs) {
  const std::string id = base::toLower(valueOf(pairs, "ID"));
  const std::string versionID = valueOf(pairs, "VERSION_ID");
  const std::string prettyName = valueOf(pairs, "PRETTY_NAME");
  const std::string idLike = valueOf(pairs, "ID_LIKE");

  info.Distro = valueOf(pairs, "NAME");
  // NAME wins over PRETTY_NAME and VERSION over VERSION_ID, while VersionID comes from VERSION_ID
  // alone.
  if (info.Distro.empty()) info.Distro = prettyName;
  info.Version = valueOf(pairs, "VERSION");
  if (info.Version.empty()) info.Version = versionID;
  info.VersionID = versionID;
  // An empty ID_LIKE leaves IDLike untouched; otherwise it is lowercased and split by base::fields
  // before the package manager is inferred from it.
  if (!idLike.empty()) info.IDLike = base::fields(base::toLower(idLike));
  info.ID = buildLinuxID(id, versionID, prettyName);
  info.PackageManager = packageManagerOf(info, id, info.IDLike);
}

// Runs a reporting program with its standard output captured; nothing it
// writes to standard error reaches the terminal.
base::ProcessResult runReport(std::string program, std::string argument) {
  base::ProcessRequest request;
  request.program = std::move(program);
  request.args = {std::move(argument)};
  request.stdoutMode = base::Output::Capture;
  request.stderrMode = base::Output::Discard;
  return base::runProcess(request);
}

}  // namespace

base::Expected<OSInfo> Detect(const std::vector<std::string>& osReleasePaths) {
  OSInfo info;
  info.Name = std::string(buildOSName());
  info.Arch = std::string(buildArchName());
  if (auto detected = detectLinux(info, osReleasePaths); !detected) return std::unexpected(detected.error());
  info.Kernel = getKernelVersion();
  // Arch is normalized only after detection succeeds, e.g. x86_64 becomes amd64.
  info.Arch = normalizeArch(info.Arch);
  return info;
}

base::Expected<void> detectLinux(OSInfo& info, const std::vector<std::string>& osReleasePaths) {
  auto pairs = parseOSRelease(osReleasePaths);
  // Any failure to parse os-release switches to lsb_release, and the parse error itself is
  // dropped.
  if (!pairs) return fallbackLSBRelease(info);
  fillFromOSRelease(info, *pairs);
  return {};
}

base::Expected<void> fallbackLSBRelease(OSInfo& info) {
  const base::ProcessResult report = runReport("lsb_release", "-a");
  // Only a failure to run lsb_release fails detection; an empty report still succeeds, leaving
  // Distro and Version as they were.
  if (report.error) return base::fail("无法读取系统信息");
  applyLSBReleaseReport(info, report.output);
  return {};
}

void applyLSBReleaseReport(OSInfo& info, std::string_view report) {
  std::string_view rest = report;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    // A last line without a newline is still read; lines without a colon are skipped.
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = base::trimSpace(line.substr(0, colon));
    const std::string_view value = base::trimSpace(line.substr(colon + 1));
    // Release sets both VersionID and Version, e.g. "Release: 22.04" gives 22.04 for both; a key
    // seen twice keeps its last value.
    if (key == "Release") info.VersionID = info.Version = std::string(value);
    if (key == "Distributor ID") info.Distro = std::string(value);
  }
  const std::string distro = base::toLower(info.Distro);
  info.ID = buildLinuxID(distro, info.VersionID, info.Distro);
  // lsb_release gives no ID_LIKE, so the manager is inferred from the lowercased distributor name
  // alone.
  info.PackageManager = packageManagerOf(info, distro, {});
}

std::string getKernelVersion() {
  const base::ProcessResult report = runReport("uname", "-r");
  // A failing uname yields the text unknown rather than an error, so Detect never fails on the
  // kernel.
  if (report.error) return "unknown";
  return std::string(base::trimSpace(report.output));
}

}  // namespace tolvik::osdetect
