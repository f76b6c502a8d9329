/*
 * Turns what the install command gathered during a run into an installer::RunReport, and writes
 * that report to the --report file. The ReportSources pointers may each be null, depending on how
 * far the run got. Each missing part simply leaves its fields empty. The batch's install order and
 * results are paired by index, one report per package. finishWithReport picks which error the
 * process ends with.
 */
#include "cmd/install_report.h"

namespace tolvik::cmd {

namespace {

using installer::PackageReport;
using installer::PackageStatus;

PackageReport packageReport(const registry::Package& pkg, const installer::Result* result, bool dryRun) {
  PackageReport report;
  report.name = pkg.Name;
  report.version = pkg.Version;
  // Without a result, the package was never reached, so only its name and version are filled and
  // every other field keeps its default.
  if (!result) return report;
  report.durationNs = result->Duration;
  report.manifestSha256 = result->ManifestSha256;
  report.scriptSha256 = result->ScriptSha256;
  // A successful dry run counts as Planned rather than Installed, since nothing was changed.
  const PackageStatus done = dryRun ? PackageStatus::Planned : PackageStatus::Installed;
  report.status = result->Success ? done : PackageStatus::Failed;
  if (!result->Success) {
    // A failure without an error object records an empty message but still keeps the output tail.
    report.error = result->Err ? result->Err->message() : "";
    report.outputTail = result->Output;  // already only the tail
  }
  return report;
}

// Every entry of the install order; those the batch did not reach are "not started".
std::vector<PackageReport> packageReports(const ReportSources& sources) {
  std::vector<PackageReport> packages;
  if (!sources.batch) return packages;
  const auto& [order, results, interruptSignal, outcome] = *sources.batch;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // results[i] belongs to order[i]; when a batch stops early, results is shorter. With 3
    // packages and 2 results, the third gets a null result.
    packages.push_back(packageReport(*order[i], i < results.size() ? &results[i] : nullptr, sources.options.dryRun));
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
  // The system directory is known only when the registry loaded.
  if (sources.registry) report.osDir = sources.registry->BaseDir();
  report.options = sources.options;
  report.packages = packageReports(sources);
  report.interrupted = sources.batch && sources.batch->interruptSignal != 0;
  report.error = outcome ? "" : outcome.error().message();
  // A success gives exit status 0; a failure gives the error's own status, which is the one the
  // process ends with.
  report.exitStatus = outcome ? 0 : outcome.error().exitStatus();
  return report;
}

base::Expected<void> finishWithReport(const std::string& path, const ReportSources& sources,
                                      base::Expected<void> outcome) {
  // The report is written even when the run failed, so a failed run still leaves its record.
  auto written = installer::writeReport(path, runReport(sources, outcome));
  if (!outcome && !written) {
    const base::Error& failed = outcome.error();
    // When both fail, the message is "run error; writer error" and the exit status stays the
    // run's.
    return base::fail(base::Error(failed.message() + "; " + written.error().message(), failed.exitStatus()));
  }
  // A failed run whose report was written still ends with the run's error.
  if (!outcome) return std::unexpected(outcome.error());
  return written;
}

}  // namespace tolvik::cmd
