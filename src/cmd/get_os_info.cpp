/*
 * Returns the system named by --os, parsed from that name, when it was given; otherwise it detects
 * the running system and prefixes any detection error.
 */
#include "cmd/commands.h"
#include "osdetect/detect.h"
#include "osdetect/manual.h"

namespace tolvik::cmd {

base::Expected<osdetect::OSInfo> getOSInfo() {
  if (!osName.empty()) return osdetect::ParseManual(osName);
  auto detected = osdetect::Detect();
  if (!detected) return base::failWrap("检测操作系统失败: ", detected.error());
  return detected;
}

}  // namespace tolvik::cmd
