#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "osdetect/osinfo.h"

// The operations behind Detect and ParseManual, open to tests.
namespace tolvik::osdetect {

using KeyValues = std::map<std::string, std::string>;

// --- Identifier and package-manager rules -----------------------------------

// OS identifier from the lower-case distribution name, the version identifier
// and the pretty name, e.g. ("ubuntu", "22.04", "") -> "ubuntu-22.04".
std::string buildLinuxID(std::string_view name, std::string_view versionID, std::string_view prettyName);

// Upper-case Kylin version token in a pretty name ("V10", "V10SP1"), or "".
std::string extractKylinVersion(std::string_view prettyName);

// Package manager of the first of name, related... found in the known table;
// probes the search path when none is.
std::string inferPackageManager(std::string_view name, const std::vector<std::string>& related);

// First of apt, dnf, yum, zypper, pacman found on the search path, or "unknown".
std::string detectPkgManager();

// --- Architecture and build facts -------------------------------------------

// The program's name for an architecture: "x86_64" -> "amd64", "aarch64" -> "arm64"...;
// unknown names come back unchanged.
std::string normalizeArch(std::string_view arch);

// Operating system and architecture the program was compiled for, as the
// compiler names them ("linux", "x86_64").
std::string_view buildOSName();
std::string_view buildArchName();

// --- Reading the machine ----------------------------------------------------

// key=value lines of an open file; never fails.
KeyValues parseKeyValueFile(std::FILE* file);

// The pairs of the first of `paths` that opens; "找不到 os-release 文件" when none does.
base::Expected<KeyValues> parseOSRelease(const std::vector<std::string>& paths = defaultOSReleasePaths());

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
