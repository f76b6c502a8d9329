// The import command: package folders made from .deb and .rpm files.
#include "importer/import.h"
#include "base/style.h"
#include "cmd/commands.h"

namespace tolvik::cmd {

// Set by import's --baseline option; an empty string means it was not given and the request keeps
// std::nullopt.
std::string baselinePath;
// Set by --bundle; when non-empty, every imported package goes into the one folder of this name.
std::string bundleName;
// Set by --arch-dirs; passed unchanged as the request's last field.
bool archDirs = false;

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  // Separates items with ", " and puts nothing before the first, so {"debian-12",
  // "debian-12-arm64"} gives "debian-12, debian-12-arm64" and an empty list gives "".
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

void printList(std::string_view title, const std::vector<std::string>& items) {
  // An empty list prints nothing, not even its title.
  if (items.empty()) return;
  base::print(std::string(title) + "\n");
  for (const std::string& item : items) base::print("  " + item + "\n");
}

void printReport(const importer::Report& report, bool dry) {
  base::printIn(base::Style::Bold, std::string(dry ? "\n📦 [演练] " : "\n📦 ") + "导入 " + std::to_string(report.files) +
                                       " 个安装包文件到 " + joined(report.osDirs) + "\n");
  printList(dry ? "将写入的软件包文件夹:" : "已写入的软件包文件夹:", report.written);
  printList("未变的软件包文件夹:", report.unchanged);
  for (const auto& merged : report.merged) {
    std::string members;
    // The front of each merged group is the folder name and the rest are its members, so {"tools",
    // "a", "b"} prints "tools 一并安装 2 个软件包: a, b".
    for (std::size_t i = 1; i < merged.size(); ++i) members += (i > 1 ? ", " : "") + merged[i];
    base::print("🔁 " + merged.front() + " 一并安装 " + std::to_string(merged.size() - 1) + " 个软件包: " + members +
                "\n");
  }
  printList("假定目标系统已有的依赖:", report.assumed);
  // This copy gains the notOurs folders, so the final "未导入" count covers both kinds of refusal.
  std::vector<std::string> refused = report.refused;
  for (const std::string& name : report.notOurs)
    refused.push_back(name + ": 同名文件夹不是 tolvik import 生成的，未改动");
  if (!refused.empty()) {
    base::printLine(base::Style::Yellow, "⚠️  未导入:");
    for (const std::string& item : refused) base::print("  " + item + "\n");
  }
  base::print("\n");
  base::printLine(base::Style::Green, std::string(dry ? "演练完成: 将写入 " : "导入完成: 写入 ") +
                                          std::to_string(report.written.size()) + " 个，未变 " +
                                          std::to_string(report.unchanged.size()) + " 个，未导入 " +
                                          std::to_string(refused.size()) + " 个");
}

}  // namespace

base::Expected<void> runImport(cli::Command&, const Args& args) {
  // Import has no detected fallback: it writes into the named system directory only.
  if (osName.empty()) return base::fail("import 需要用 --os 指定要写入的系统目录 (如: debian-12)");
  // Baseline and bundle start as std::nullopt and are filled only when their options are
  // non-empty.
  importer::Request request{packagesDir, osName, args, std::nullopt, std::nullopt, dryRun, archDirs};
  if (!baselinePath.empty()) request.baselinePath = baselinePath;
  if (!bundleName.empty()) request.bundle = bundleName;
  auto report = importer::Import(request);
  if (!report) return base::failWrap("导入失败: ", report.error());
  printReport(*report, dryRun);
  return {};
}

}  // namespace tolvik::cmd
