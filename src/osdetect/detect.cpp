// Placeholder so the program links while detection is being written.
#include "osdetect/rules.h"

namespace tolvik::osdetect {

std::vector<std::string> defaultOSReleasePaths() { return {"/etc/os-release", "/usr/lib/os-release"}; }

base::Expected<OSInfo> Detect(const std::vector<std::string>&) { return base::fail("无法读取系统信息"); }

}  // namespace tolvik::osdetect
