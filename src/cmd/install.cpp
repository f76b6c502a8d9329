// The install command: chooses the packages and hands them to the engine.
#include <chrono>
#include <optional>

#include "base/jobcontrol.h"
#include "base/style.h"
#include "cmd/commands.h"
#include "cmd/install_history.h"
#include "cmd/install_report.h"
#include "cmd/medium.h"
#include "installer/engine.h"
#include "installer/report.h"
#include "installer/resolve.h"
#include "installer/runlock.h"
#include "registry/registry.h"
#include "trust/medium.h"

namespace tolvik::cmd {

namespace {

// With --all, the name of every available package, in name order.
std::vector<std::string> availableNames(const registry::Registry& registry) {
  std::vector<std::string> names;
  for (const registry::Package* pkg : registry.List()) {
    if (pkg->Available) names.push_back(pkg->Name);
  }
  return names;
}

// What one install run met on its way, kept for the report.
struct RunState {
  std::optional<osdetect::OSInfo> info;
  std::optional<registry::Registry> registry;
  // The root's verified list, when the root was verified: the engine then
  // stages the packages, and the history names the signer.
  std::optional<trust::VerifiedMedium> medium;
  std::optional<installer::Batch> batch;  // once the engine ran
};

// On a signed medium: every package of the install order is as listed,
// before anything runs; a real install then keeps the medium's serial.
base::Expected<void> checkSigned(const std::optional<trust::VerifiedMedium>& medium,
                                 const std::vector<const registry::Package*>& order) {
  if (!medium) return {};
  auto checked = checkPackages(*medium, order);
  if (!checked || dryRun) return checked;
  auto recorded = trust::RecordAccepted(stateDir(), *medium);
  if (!recorded) base::printError("⚠  无法记录已接受的签名清单序号: " + recorded.error().message() + "\n");
  return {};
}

base::Expected<void> install(cli::Command& command, const installer::RunOptions& options, RunState& state) {
  auto info = getOSInfo();
  if (!info) return std::unexpected(info.error());
  state.info = std::move(*info);
  auto medium = verifiedMedium();
  if (!medium) return std::unexpected(medium.error());
  state.medium = std::move(*medium);
  if (state.medium) base::print(signerLine(*state.medium));
  base::printIn(base::Style::Cyan, "\n🔍 当前系统: " + state.info->Distro + " (" + state.info->ID + ")\n\n");

  auto registry = registry::Load(options.packagesDir, *state.info);
  if (!registry) return base::failWrap("加载软件包注册表失败: ", std::move(registry.error()));
  state.registry = std::move(*registry);

  if (!options.all && options.requested.empty()) return runList(command, options.requested);
  reportSkipped(*state.registry);
  const std::vector<std::string> names = options.all ? availableNames(*state.registry) : options.requested;
  if (names.empty()) {
    base::printNotice(base::Style::Yellow, "没有可安装的软件包");
    return {};
  }
  auto order = installer::resolveDependencies(*state.registry, names);
  if (order) {
    if (auto checked = checkSigned(state.medium, *order); !checked) return checked;
  }
  // A real run holds the machine's install lock until it ends; a dry run changes nothing and needs none.
  std::optional<installer::RunLock> lock;
  if (!options.dryRun) {
    auto taken = installer::LockInstallRun(command.boolFlag("wait").value_or(false));
    if (!taken) return std::unexpected(taken.error());
    lock.emplace(std::move(*taken));
  }
  // A request that does not resolve is refused once the lock is held, and is
  // recorded like any run that reached the engine: with no packages.
  if (!order) {
    state.batch.emplace().outcome = std::unexpected(order.error());
    return state.batch->outcome;
  }
  installer::Engine engine = installer::NewEngine(options.packagesDir, options.verbose, options.dryRun, *state.info);
  engine.medium = state.medium ? &*state.medium : nullptr;
  state.batch = engine.InstallAll(std::move(*order));
  return state.batch->outcome;
}

}  // namespace

base::Expected<void> runInstall(cli::Command& command, const Args& args) {
  const auto start = std::chrono::system_clock::now();
  const bool all = command.boolFlag("all").value_or(false);
  // A reader gone before the first line is a write error like one gone later.
  if (auto ignored = base::ignoreBrokenPipe(); !ignored) return ignored;
  // A report path that cannot be written fails the run before anything is installed.
  const cli::Option* report = command.findOption("report");
  if (report && report->changed) {
    if (auto usable = installer::checkReportPath(reportPath); !usable) return usable;
  }
  const installer::RunOptions options{packagesDir, all ? Args{} : args, all, dryRun, verbose, osName};
  RunState state;
  auto outcome = install(command, options, state);
  ReportSources sources{options, state.info ? &*state.info : nullptr, state.registry ? &*state.registry : nullptr,
                        state.batch ? &*state.batch : nullptr};
  // A real run that reached the engine is recorded, however it ended.
  if (state.batch && !dryRun) recordHistory(sources, outcome, start, state.medium ? &*state.medium : nullptr);
  if (!report || !report->changed) return outcome;
  return finishWithReport(reportPath, sources, std::move(outcome));
}

}  // namespace tolvik::cmd
