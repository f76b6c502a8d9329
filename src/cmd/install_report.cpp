#include "cmd/install_report.h"

#include "cmd/commands.h"

namespace tolvik::cmd {

namespace {

using installer::PackageReport;
using installer::PackageStatus;

PackageReport packageReport(const registry::Registry* registry, const std::string& name,
                            const installer::Result* result) {
  PackageReport pkg;
  pkg.name = name;
  if (registry) {
    if (auto found = registry->Get(name)) pkg.version = (*found)->Version;
  }
  if (!result) return pkg;
  pkg.durationNs = result->Duration;
  pkg.manifestSha256 = result->ManifestSha256;
  pkg.scriptSha256 = result->ScriptSha256;
  const PackageStatus done = dryRun ? PackageStatus::Planned : PackageStatus::Installed;
  pkg.status = result->Success ? done : PackageStatus::Failed;
  if (!result->Success) {
    pkg.error = result->Err ? result->Err->message() : "";
    pkg.outputTail = result->Output;  // already only the tail
  }
  return pkg;
}

// Every entry of the install order; those the batch did not reach are "not started".
std::vector<PackageReport> packageReports(const ReportSources& sources) {
  std::vector<PackageReport> packages;
  if (!sources.batch) return packages;
  const auto& [order, results, interruptSignal] = *sources.batch;
  for (std::size_t i = 0; i < order.size(); ++i) {
    packages.push_back(packageReport(sources.registry, order[i], i < results.size() ? &results[i] : nullptr));
  }
  return packages;
}

}  // namespace

installer::RunReport runReport(const ReportSources& sources, const base::Expected<void>& outcome) {
  installer::RunReport report;
  report.toolVersion = TOLVIK_VERSION;
  if (sources.osInfo) {
    report.osID = sources.osInfo->ID;
    report.osDistro = sources.osInfo->Distro;
    report.arch = sources.osInfo->Arch;
  }
  if (sources.registry) report.osDir = sources.registry->BaseDir();
  report.packagesDir = packagesDir;
  report.requested = sources.requested;
  report.all = sources.all;
  report.dryRun = dryRun;
  report.verbose = verbose;
  report.os = osName;
  report.packages = packageReports(sources);
  report.interrupted = sources.batch && sources.batch->interruptSignal != 0;
  report.error = outcome ? "" : outcome.error().message();
  report.exitStatus = outcome ? 0 : report.interrupted ? 128 + sources.batch->interruptSignal : 1;
  return report;
}

base::Expected<void> finishWithReport(const std::string& path, const ReportSources& sources,
                                      base::Expected<void> outcome) {
  auto written = installer::writeReport(path, runReport(sources, outcome));
  if (!outcome && !written) {
    return base::fail(base::Error(outcome.error().message() + "; " + written.error().message()));
  }
  if (!outcome) return std::unexpected(outcome.error());
  return written;
}

}  // namespace tolvik::cmd
