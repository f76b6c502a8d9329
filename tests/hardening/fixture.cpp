/*
 * Builds fixture package folders and the expected plain-text output of tolvik's list and install
 * commands, so tests can compare whole transcripts. tolvikOn runs tolvik under timeout with the
 * caller's arguments and then the root and OS. The text builders share osID, and progress lines
 * prefix installSuccess and installFailure.
 */
#include "hardening/fixture.h"

namespace tolvik::test {

void PackagesRoot::addPackage(const std::string& folderName, const std::string& manifest,
                              const std::string& script) const {
  writePackage(folder(folderName), manifest, script.c_str());
}

RunOutput tolvikOn(const PackagesRoot& root, std::vector<std::string> args, int seconds, const RunOptions& options) {
  // timeout's own options come before the binary, so "-s KILL" and the limit are read by timeout
  // and not by tolvik.
  std::vector<std::string> command = {"-s", "KILL", std::to_string(seconds), tolvikBinary()};
  command.insert(command.end(), args.begin(), args.end());
  // Root and OS go after the caller's arguments, following the subcommand and its package names.
  command.insert(command.end(), {"-p", root.path(), "--os", osID});
  return run("/usr/bin/timeout", command, options);
}

std::string listTable(const std::vector<std::string>& rows) {
  const std::string separator = rule(53);
  std::string out = "\n📦 可用软件包 [" + osID + "]\n" + separator;
  out += "  名称                   版本           状态         描述\n" + separator;
  for (const std::string& row : rows) out += row;
  // The count comes from the row list, so two rows give "共 2 个软件包".
  out += separator + "  共 " + std::to_string(rows.size()) + " 个软件包\n\n";
  return out;
}

std::string listEmpty(const std::string& rootArgument) {
  return "⚠  当前系统 [" + osID + "] 没有可用的离线安装包\n   请检查 " + rootArgument +
         " 目录是否包含对应系统的安装包\n";
}

std::string listRow(const Cell& name, const Cell& version, bool available, const std::string& description) {
  const std::string status = available ? "✓ 就绪" : "✗ 缺失";
  // The status cell always takes 12 blanks of padding, since both status texts have the same
  // width.
  return "  " + name.text + std::string(name.pad, ' ') + " " + version.text + std::string(version.pad, ' ') + " " +
         status + std::string(12, ' ') + " " + description + "\n";
}

std::string systemLine() { return "\n🔍 当前系统: Ubuntu (" + osID + ")\n\n"; }

std::string installHeader(const std::vector<std::string>& order) {
  std::string joined;
  // A separator goes only before names after the first: {"a", "b"} gives "a, b".
  for (const std::string& name : order) joined += (joined.empty() ? "" : ", ") + name;
  return "📦 准备安装 " + std::to_string(order.size()) + " 个软件包: " + joined + "\n\n";
}

namespace {

std::string progress(int position, int total, const std::string& name) {
  return "  [" + std::to_string(position) + "/" + std::to_string(total) + "] 正在安装 " + name + " ...\n";
}

}  // namespace

std::string installSuccess(int position, int total, const std::string& name) {
  return progress(position, total, name) + "         ✓ " + name + " 安装成功 (Ns)\n\n";
}

std::string installFailure(int position, int total, const std::string& name, const std::string& error) {
  return progress(position, total, name) + "         ✗ " + name + " 安装失败: " + error + "\n\n";
}

std::string summary(int succeeded, const std::vector<std::string>& failures) {
  const int failed = int(failures.size());
  std::string out = rule(45) + "📊 安装汇总\n";
  // The total is succeeded plus failures: summary(1, {"bad: e"}) shows 成功: 1, 失败: 1, 共: 2.
  out += "  成功: " + std::to_string(succeeded) + "  失败: " + std::to_string(failed) +
         "  共: " + std::to_string(succeeded + failed) + "\n";
  // With no failures the block ends with the completion line and has no failure list.
  if (failed == 0) return out + "\n  ✓ 全部安装完成！\n";
  out += "\n  失败列表:\n";
  for (const std::string& failure : failures) out += "    - " + failure + "\n";
  return out;
}

}  // namespace tolvik::test
