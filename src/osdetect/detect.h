#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "osdetect/osinfo.h"
#include "osdetect/osrelease.h"

// Automatic detection of the running machine, and the steps behind it that
// tests reach.
namespace tolvik::osdetect {

// Automatic detection on the running machine.
base::Expected<OSInfo> Detect(const std::vector<std::string>& osReleasePaths = defaultOSReleasePaths());

// Fills Distro, Version, VersionID, IDLike, ID and PackageManager from
// os-release, else from `lsb_release -a`.
base::Expected<void> detectLinux(OSInfo& info, const std::vector<std::string>& osReleasePaths);

// Fills Distro, Version, VersionID, ID and PackageManager from `lsb_release -a`;
// "无法读取系统信息" when that cannot run or fails.
base::Expected<void> fallbackLSBRelease(OSInfo& info);

// The reading behind fallbackLSBRelease: fills the same fields from the text
// of an `lsb_release -a` report.
void applyLSBReleaseReport(OSInfo& info, std::string_view report);

// `uname -r`, trimmed; "unknown" when it cannot run or fails.
std::string getKernelVersion();

}  // namespace tolvik::osdetect
