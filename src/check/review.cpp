#include "check/review.h"

#include <algorithm>
#include <array>

#include "base/quote.h"

namespace tolvik::check {
namespace {

void warn(Folder& folder, registry::Mark mark, std::string message) {
  folder.findings.push_back({Level::Warning, folder.manifestPath, mark, std::move(message)});
}

// Variables bash reads at start (a file to run, functions to define, options
// such as xtrace) and those the dynamic loader and the C library read.
bool changesBash(std::string_view name) {
  static constexpr std::array<std::string_view, 5> exact = {"BASH_ENV", "ENV", "SHELLOPTS", "BASHOPTS", "PS4"};
  return std::ranges::find(exact, name) != exact.end() || name.starts_with("BASH_FUNC_");
}

bool changesLoader(std::string_view name) { return name.starts_with("LD_") || name == "GCONV_PATH"; }

// The kernel refuses to start a program with one environment entry
// ("NAME=value" and its NUL) longer than 32 pages: 128 KiB with pages of
// 4 KiB, the smallest size and the usual one.
constexpr std::size_t maxEntryBytes = 128 * 1024;

bool isShownChanged(std::string_view text) { return !base::shownAsIs(text); }

// `what` names the text, ending in a blank where it ends in a key; a text with
// a NUL byte is an error of its own already.
void warnText(Folder& folder, registry::Mark mark, const std::string& what, const std::string& text) {
  if (!isShownChanged(text) || text.find('\0') != std::string::npos) return;
  warn(folder, mark, what + "含有控制字符，显示为 " + base::visible(text));
}

void warnList(Folder& folder, std::string_view key, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    warnText(folder, keyMark(folder, key), std::string(key) + " 第 " + std::to_string(i + 1) + " 项", items[i]);
  }
}

}  // namespace

void inspectEnvironment(Folder& folder) {
  const registry::Package& pkg = folder.manifest->package;
  for (const auto& [name, mark] : folder.manifest->marks.envVars) {
    const std::string shown = base::visible(name);
    if (changesBash(name)) {
      warn(folder, mark, "env_vars 中的 " + shown + " 改变 bash 的行为，可在命令和安装脚本之外运行代码");
    } else if (changesLoader(name)) {
      warn(folder, mark, "env_vars 中的 " + shown + " 改变动态链接器和 C 库加载的代码，可在命令和安装脚本之外运行代码");
    }
    const auto value = pkg.EnvVars.find(name);
    if (value == pkg.EnvVars.end()) continue;
    const std::size_t entry = name.size() + 1 + value->second.size() + 1;
    if (entry > maxEntryBytes) {
      warn(folder, mark,
           "env_vars 中的 " + shown + " 共 " + std::to_string(entry) + " 字节，超过单个环境变量 " +
               std::to_string(maxEntryBytes) + " 字节 (128 KiB) 的上限: 运行时会以 \"Argument list too long\" 失败");
    }
  }
}

void inspectTexts(Folder& folder) {
  const registry::Package& pkg = folder.manifest->package;
  if (isShownChanged(folder.name)) {
    folder.findings.push_back(
        {Level::Warning, folder.path, {}, "文件夹名含有控制字符，显示为 " + base::visible(folder.name)});
  }
  const std::pair<std::string_view, const std::string*> scalars[] = {
      {"name", &pkg.Name},
      {"version", &pkg.Version},
      {"description", &pkg.Description},
      {"install_dir", &pkg.InstallDir},
      {"script_path", &pkg.ScriptPath},
  };
  // A value not written in the manifest is tolvik's default or the folder name.
  for (const auto& [key, text] : scalars) {
    const registry::Mark mark = keyMark(folder, key);
    if (mark.line > 0) warnText(folder, mark, std::string(key) + " ", *text);
  }
  const auto& marks = folder.manifest->marks.dependencies;
  for (std::size_t i = 0; i < pkg.Dependencies.size(); ++i) {
    warnText(folder, i < marks.size() ? marks[i] : keyMark(folder, "dependencies"),
             "dependencies 第 " + std::to_string(i + 1) + " 项", pkg.Dependencies[i]);
  }
  warnList(folder, "pre_install", pkg.PreInstall);
  warnList(folder, "post_install", pkg.PostInstall);
  for (const auto& [name, mark] : folder.manifest->marks.envVars) {
    warnText(folder, mark, "env_vars 的变量名", name);
    const auto value = pkg.EnvVars.find(name);
    if (value != pkg.EnvVars.end())
      warnText(folder, mark, "env_vars 中 " + base::visible(name) + " 的值", value->second);
  }
}

}  // namespace tolvik::check
