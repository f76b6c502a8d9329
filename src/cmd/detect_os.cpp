// The detect command: the running system as detected, one field a line.
#include "base/style.h"
#include "base/text.h"
#include "cmd/commands.h"
#include "osdetect/detect.h"

namespace tolvik::cmd {

namespace {

void printField(std::string_view label, const std::string& value) {
  base::print("  " + std::string(label) + value + "\n");
}

}  // namespace

base::Expected<void> runDetect(cli::Command&, const Args&) {
  auto info = osdetect::Detect();
  if (!info) return base::failWrap("检测操作系统失败: ", info.error());
  const std::string separator = base::rule(29) + "\n";
  base::printLine(base::Style::Bold, "\n🖥  操作系统检测结果");
  base::print(separator);
  printField("系统名称:   ", base::styled(base::Style::Green, info->Name));
  printField("发行版:     ", base::styled(base::Style::Green, info->Distro));
  printField("版本:       ", base::styled(base::Style::Green, info->Version));
  printField("内核:       ", info->Kernel);
  printField("架构:       ", info->Arch);
  printField("包管理器:   ", base::styled(base::Style::Cyan, info->PackageManager));
  printField("OS标识符:   ", base::styled(base::Style::Cyan, info->ID));
  base::print(separator);
  return {};
}

}  // namespace tolvik::cmd
