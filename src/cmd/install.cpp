// The install command: chooses the packages and hands them to the engine.
#include "base/style.h"
#include "cmd/commands.h"
#include "installer/engine.h"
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

}  // namespace

base::Expected<void> runInstall(cli::Command& command, const Args& args) {
  const bool all = command.boolFlag("all").value_or(false);
  auto info = getOSInfo();
  if (!info) return base::fail(std::move(info.error()));
  base::printIn(base::Style::Cyan, "\n🔍 当前系统: " + info->Distro + " (" + info->ID + ")\n\n");

  auto registry = registry::Load(packagesDir, *info);
  if (!registry) return base::failWrap("加载软件包注册表失败: ", std::move(registry.error()));

  if (!all && args.empty()) return runList(command, args);
  reportSkipped(*registry);
  const std::vector<std::string> names = all ? availableNames(*registry) : args;
  if (names.empty()) {
    base::printNotice(base::Style::Yellow, "没有可安装的软件包");
    return {};
  }
  const installer::Engine engine = installer::NewEngine(packagesDir, verbose, dryRun, *info);
  return engine.InstallAll(*registry, names);
}

}  // namespace tolvik::cmd
