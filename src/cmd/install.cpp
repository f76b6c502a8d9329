// The install command: chooses the packages and hands them to the engine.
#include <optional>

#include "base/style.h"
#include "cmd/commands.h"
#include "cmd/install_report.h"
#include "installer/engine.h"
#include "installer/report.h"
#include "registry/registry.h"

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
  installer::Batch batch;
  bool batchRan = false;
};

base::Expected<void> install(cli::Command& command, const Args& args, bool all, RunState& state) {
  auto info = getOSInfo();
  if (!info) return std::unexpected(info.error());
  state.info = std::move(*info);
  base::printIn(base::Style::Cyan, "\n🔍 当前系统: " + state.info->Distro + " (" + state.info->ID + ")\n\n");

  auto registry = registry::Load(packagesDir, *state.info);
  if (!registry) return base::failWrap("加载软件包注册表失败: ", std::move(registry.error()));
  state.registry = std::move(*registry);

  if (!all && args.empty()) return runList(command, args);
  reportSkipped(*state.registry);
  const std::vector<std::string> names = all ? availableNames(*state.registry) : args;
  if (names.empty()) {
    base::printNotice(base::Style::Yellow, "没有可安装的软件包");
    return {};
  }
  const installer::Engine engine = installer::NewEngine(packagesDir, verbose, dryRun, *state.info);
  state.batchRan = true;
  return engine.InstallAll(*state.registry, names, &state.batch);
}

}  // namespace

base::Expected<void> runInstall(cli::Command& command, const Args& args) {
  const bool all = command.boolFlag("all").value_or(false);
  // A report path that cannot be written fails the run before anything is installed.
  const cli::Option* report = command.findOption("report");
  if (report && report->changed) {
    if (auto usable = installer::checkReportPath(reportPath); !usable) return usable;
  }
  RunState state;
  auto outcome = install(command, args, all, state);
  if (!report || !report->changed) return outcome;
  ReportSources sources{state.info ? &*state.info : nullptr, state.registry ? &*state.registry : nullptr,
                        state.batchRan ? &state.batch : nullptr, all ? Args{} : args, all};
  return finishWithReport(reportPath, sources, std::move(outcome));
}

}  // namespace tolvik::cmd
