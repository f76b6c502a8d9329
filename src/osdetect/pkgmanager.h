#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which package manager a system uses.
namespace tolvik::osdetect {

// Package manager of the first of name, related... found in the known table;
// probes the search path when none is.
std::string inferPackageManager(std::string_view name, const std::vector<std::string>& related);

// First of apt, dnf, yum, zypper, pacman found on the search path, or "unknown".
std::string detectPkgManager();

}  // namespace tolvik::osdetect
