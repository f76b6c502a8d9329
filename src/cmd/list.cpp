// The report commands: list and info.
#include <algorithm>
#include <string>

#include "base/quote.h"
#include "base/style.h"
#include "base/text.h"
#include "cmd/commands.h"
#include "cmd/medium.h"
#include "registry/registry.h"

namespace tolvik::cmd {
namespace {

// Loads the registry; on a signed medium every manifest read must be as listed.
base::Expected<registry::Registry> loadRegistry(const osdetect::OSInfo& info) {
  // verifiedMedium caches its answer, so this gives the same result install and check get within
  // the run.
  auto medium = verifiedMedium();
  if (!medium) return std::unexpected(medium.error());
  auto loaded = registry::Load(packagesDir, info);
  // Loading failure is prefixed; verification failure above is returned unwrapped, since it
  // already carries its own prefix.
  if (!loaded) return base::failWrap("加载软件包注册表失败: ", loaded.error());
  // Only with a keyring in force is every manifest the registry read compared against the signed
  // list; otherwise the loaded registry is used as it is.
  if (*medium) {
    auto checked = checkManifests(**medium, *loaded);
    if (!checked) return std::unexpected(checked.error());
  }
  // The skipped-folder warning comes only after verification passed, and goes to standard error.
  reportSkipped(*loaded);
  return loaded;
}

void printEmptyNotice(const osdetect::OSInfo& info) {
  base::printNotice(base::Style::Yellow, "⚠  当前系统 [" + info.ID + "] 没有可用的离线安装包");
  base::printNotice(base::Style::Yellow, "   请检查 " + packagesDir + " 目录是否包含对应系统的安装包");
}

std::string statusOf(const registry::Package& pkg) {
  // Ready or missing comes from the registry's Available flag, coloured green or yellow.
  return pkg.Available ? base::styled(base::Style::Green, "✓ 就绪") : base::styled(base::Style::Yellow, "✗ 缺失");
}

void printTable(const osdetect::OSInfo& info, const std::vector<const registry::Package*>& packages) {
  // The rule is 53 columns wide, and every row is padded to the same column widths as the header.
  const std::string line = base::rule(53) + "\n";
  base::printIn(base::Style::Bold, "\n📦 可用软件包 [" + info.ID + "]\n");
  base::print(line);
  base::print("  " + base::padRight("名称", 20) + " " + base::padRight("版本", 12) + " " + base::padRight("状态", 10) +
              " 描述\n");
  base::print(line);
  for (const registry::Package* pkg : packages) {
    // Names, versions and descriptions come from manifests in the packages root, so control
    // characters in them are written visibly.
    base::print("  " + base::padRight(base::styled(base::Style::Cyan, base::visible(pkg->Name)), 20) + " " +
                base::padRight(base::visible(pkg->Version), 12) + " " + base::padRight(statusOf(*pkg), 16) + " " +
                base::visible(pkg->Description) + "\n");
  }
  base::print(line);
  // The closing count includes unavailable packages, since every listed package is shown.
  base::print("  共 " + std::to_string(packages.size()) + " 个软件包\n\n");
}

// The header names the requested text; when the lookup found a package by a
// part of its name, it also says which package is shown.
std::string detailsTitle(const std::string& requested, const registry::Package& pkg) {
  // Registry names are lower case, so "Vim" naming the package "vim" shows only "Vim", while "vi"
  // resolving to "vim" adds the note naming the package shown.
  if (base::toLower(requested) == pkg.Name) return base::visible(requested);
  return base::visible(requested) + " (没有同名软件包, 显示的是 " + base::visible(pkg.Name) + ")";
}

void printDetails(const std::string& requested, const registry::Package& pkg) {
  const std::string line = base::rule(41) + "\n";
  base::printIn(base::Style::Bold, "\n📋 软件包详情: " + detailsTitle(requested, pkg) + "\n");
  base::print(line);
  base::print("  名称:       " + base::styled(base::Style::Cyan, base::visible(pkg.Name)) + "\n");
  base::print("  版本:       " + base::visible(pkg.Version) + "\n");
  base::print("  描述:       " + base::visible(pkg.Description) + "\n");
  base::print("  安装目录:   " + base::visible(pkg.InstallDir) + "\n");
  base::print("  安装脚本:   " + base::visible(pkg.ScriptPath) + "\n");
  // Dependencies and post-install steps are formatted as one list string, then written visibly.
  base::print("  依赖包:     " + base::visible(base::formatList(pkg.Dependencies)) + "\n");
  base::print("  安装后操作: " + base::visible(base::formatList(pkg.PostInstall)) + "\n");
  base::print(line);
}

}  // namespace

void reportSkipped(const registry::Registry& registry) {
  // A folder without any manifest (shared scripts, say) is no broken package.
  const auto count = std::ranges::count_if(registry.Skipped(), [](const auto& folder) { return folder.hasManifest; });
  // With nothing counted, no warning is printed at all.
  if (count == 0) return;
  // The warning goes to standard error, so it does not mix with the table on standard output.
  base::printError("⚠  已跳过 " + std::to_string(count) + " 个清单无法使用的软件包文件夹, 运行 tolvik check 查看原因\n");
}

base::Expected<void> runList(cli::Command&, const Args&) {
  auto info = getOSInfo();
  if (!info) return std::unexpected(info.error());
  auto loaded = loadRegistry(*info);
  if (!loaded) return std::unexpected(loaded.error());
  const std::vector<const registry::Package*> packages = loaded->List();
  // An empty registry for this system gets a notice on what to check instead of an empty table.
  if (packages.empty()) {
    printEmptyNotice(*info);
  } else {
    printTable(*info, packages);
  }
  return {};
}

base::Expected<void> runInfo(cli::Command&, const Args& args) {
  // The parser's argument rule for info already demands exactly one word.
  if (args.size() != 1) return base::fail("accepts 1 arg(s), received " + std::to_string(args.size()));
  const std::string& requested = args.front();
  auto info = getOSInfo();
  if (!info) return std::unexpected(info.error());
  auto loaded = loadRegistry(*info);
  if (!loaded) return std::unexpected(loaded.error());
  // Get may match a part of the name; detailsTitle then says which package is shown.
  auto pkg = loaded->Get(requested);
  // The registry's own error follows the requested name, e.g. "未找到软件包 [foo]: ...".
  if (!pkg) return base::failWrap("未找到软件包 [" + requested + "]: ", pkg.error());
  printDetails(requested, **pkg);
  return {};
}

}  // namespace tolvik::cmd
