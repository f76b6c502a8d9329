#pragma once

#include <string>
#include <string_view>

// The OS identifier that names a packages root's OS directory.
namespace tolvik::osdetect {

// OS identifier from the lower-case distribution name, the version identifier
// and the pretty name, e.g. ("ubuntu", "22.04", "") -> "ubuntu-22.04".
std::string buildLinuxID(std::string_view name, std::string_view versionID, std::string_view prettyName);

// Upper-case Kylin version token in a pretty name ("V10", "V10SP1"), or "".
std::string extractKylinVersion(std::string_view prettyName);

}  // namespace tolvik::osdetect
