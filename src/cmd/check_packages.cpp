// The check command: what is wrong with a packages root, before it ships.
#include <sys/stat.h>

#include "base/path.h"
#include "base/quote.h"
#include "base/style.h"
#include "check/check.h"
#include "cmd/commands.h"
#include "cmd/medium.h"
#include "osdetect/manual.h"
#include "registry/osdir.h"

namespace tolvik::cmd {

namespace {

struct Counts {
  std::size_t dirs = 0, folders = 0, errors = 0, warnings = 0;
};

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The OS directories to check: every one, or the one --os selects as list would.
base::Expected<std::vector<std::string>> chosenDirs() {
  if (osName.empty()) {
    auto names = check::osDirNames(packagesDir);
    if (!names) return base::failWrap("读取目录 " + packagesDir + " 失败: ", names.error());
    return names;
  }
  auto osDir = registry::findOSDir(packagesDir, osdetect::ParseManual(osName));
  if (!osDir) return base::failWrap("读取目录 " + packagesDir + " 失败: ", osDir.error());
  if (!*osDir) return base::fail("软件包根目录 " + packagesDir + " 中没有适用于 [" + osName + "] 的系统目录");
  return std::vector<std::string>{(*osDir)->name};
}

// "LEVEL PATH[:LINE[:COL]]: MESSAGE", the level styled.
void printFinding(const check::Finding& finding) {
  const bool error = finding.level == check::Level::Error;
  std::string place = base::visible(check::label(finding.path));
  if (finding.mark.line > 0) place += ":" + std::to_string(finding.mark.line);
  if (finding.mark.line > 0 && finding.mark.column > 0) place += ":" + std::to_string(finding.mark.column);
  base::print(base::styled(error ? base::Style::Red : base::Style::Yellow, error ? "ERROR" : "WARNING") + " " + place +
              ": " + base::visible(finding.message) + "\n");
}

void printDir(const check::DirReport& report, Counts& counts) {
  base::printIn(base::Style::Bold, "\n🔍 检查系统目录 [" + base::visible(check::label(report.name())) +
                                       "]: " + std::to_string(report.folders()) + " 个软件包文件夹\n");
  report.forEachFinding([&](const check::Finding& finding) {
    printFinding(finding);
    ++(finding.level == check::Level::Error ? counts.errors : counts.warnings);
  });
  ++counts.dirs;
  counts.folders += report.folders();
}

void printSummary(const Counts& counts) {
  const base::Style style = counts.errors > 0     ? base::Style::Red
                            : counts.warnings > 0 ? base::Style::Yellow
                                                  : base::Style::Green;
  base::print("\n");
  base::printLine(style, "检查完成: " + std::to_string(counts.dirs) + " 个系统目录，" + std::to_string(counts.folders) +
                             " 个软件包文件夹，" + std::to_string(counts.errors) + " 个错误，" +
                             std::to_string(counts.warnings) + " 个警告");
}

// "ERROR PATH: WHAT" for a path of the root that is not as its list says;
// the difference's message ends in the path, which the line already names.
void printDifference(const trust::Difference& difference) {
  std::string what = difference.error.message();
  const std::string tail = ": " + difference.path;
  if (what.ends_with(tail)) what.resize(what.size() - tail.size());
  printFinding(check::Finding{check::Level::Error, base::joinPath(packagesDir, difference.path), {}, what});
}

// On a machine with a keyring: the medium's signature, then every file of
// the root against the list. Each failure is one error.
void checkMedium(Counts& counts) {
  auto medium = verifiedMedium();
  if (medium && !*medium) return;
  base::printIn(base::Style::Bold,
                "\n🔏 检查签名清单 [" + check::label(base::joinPath(packagesDir, "SHA256SUMS")) + "]\n");
  if (!medium) {
    printFinding(
        check::Finding{check::Level::Error, base::joinPath(packagesDir, "SHA256SUMS"), {}, medium.error().message()});
    ++counts.errors;
    return;
  }
  base::print(signerLine(**medium));
  auto differences = checkWholeRoot(**medium);
  if (!differences) {
    printFinding(check::Finding{check::Level::Error, packagesDir, {}, differences.error().message()});
    ++counts.errors;
    return;
  }
  for (const trust::Difference& difference : *differences) printDifference(difference);
  counts.errors += differences->size();
}

}  // namespace

base::Expected<void> runCheck(cli::Command& command, const Args&) {
  const bool strict = command.boolFlag("strict").value_or(false);
  if (!isDirectory(packagesDir)) return base::fail("软件包根目录 " + packagesDir + " 不存在或不是目录");
  auto dirs = chosenDirs();
  if (!dirs) return std::unexpected(dirs.error());
  Counts counts;
  checkMedium(counts);
  for (const std::string& name : *dirs) printDir(check::checkOSDir(packagesDir, name), counts);
  printSummary(counts);
  if (counts.errors > 0) return base::fail("检查发现 " + std::to_string(counts.errors) + " 个错误");
  if (strict && counts.warnings > 0)
    return base::fail("检查发现 " + std::to_string(counts.warnings) + " 个警告 (--strict)");
  return {};
}

}  // namespace tolvik::cmd
