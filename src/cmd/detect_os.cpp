// The detect command: the running system as detected, one field a line, or
// with --json one JSON object for fleet tools.
#include "base/json.h"
#include "base/style.h"
#include "base/text.h"
#include "cmd/commands.h"
#include "osdetect/detect.h"
#include "registry/osdir.h"

namespace tolvik::cmd {

namespace {

void printField(std::string_view label, const std::string& value) {
  base::print("  " + std::string(label) + value + "\n");
}

void printText(const osdetect::OSInfo& info) {
  const std::string separator = base::rule(29) + "\n";
  base::printLine(base::Style::Bold, "\n🖥  操作系统检测结果");
  base::print(separator);
  printField("系统名称:   ", base::styled(base::Style::Green, info.Name));
  printField("发行版:     ", base::styled(base::Style::Green, info.Distro));
  printField("版本:       ", base::styled(base::Style::Green, info.Version));
  printField("内核:       ", info.Kernel);
  printField("架构:       ", info.Arch);
  printField("包管理器:   ", base::styled(base::Style::Cyan, info.PackageManager));
  printField("OS标识符:   ", base::styled(base::Style::Cyan, info.ID));
  base::print(separator);
}

// The OS directory of the packages root that list and install would use;
// empty when the root has none for this system or cannot be read.
std::string osDirFor(const osdetect::OSInfo& info) {
  auto found = registry::findOSDir(packagesDir, info);
  return found && *found ? (*found)->path : "";
}

// One object, keys in a fixed order; fields are only ever added.
void printJson(const osdetect::OSInfo& info) {
  using base::jsonString;
  base::print("{\n  \"format\": 1,\n  \"tolvik_version\": " + jsonString(TOLVIK_VERSION) +
              ",\n  \"id\": " + jsonString(info.ID) + ",\n  \"name\": " + jsonString(info.Name) +
              ",\n  \"distro\": " + jsonString(info.Distro) + ",\n  \"version\": " + jsonString(info.Version) +
              ",\n  \"version_id\": " + jsonString(info.VersionID) +
              ",\n  \"id_like\": " + base::jsonList(info.IDLike) + ",\n  \"kernel\": " + jsonString(info.Kernel) +
              ",\n  \"arch\": " + jsonString(info.Arch) + ",\n  \"package_manager\": " +
              jsonString(info.PackageManager) + ",\n  \"packages_dir\": " + jsonString(packagesDir) +
              ",\n  \"os_dir\": " + base::jsonOptionalString(osDirFor(info)) + "\n}\n");
}

}  // namespace

base::Expected<void> runDetect(cli::Command& command, const Args&) {
  auto info = osdetect::Detect();
  if (!info) return base::failWrap("检测操作系统失败: ", info.error());
  if (command.boolFlag("json").value_or(false)) {
    printJson(*info);
  } else {
    printText(*info);
  }
  return {};
}

}  // namespace tolvik::cmd
