#pragma once

#include <string_view>

// Version order of the two package families, for checking the constraints
// that packages of one import put on each other and on a target's baseline.
namespace tolvik::importer {

// Debian order: epoch, then upstream version, then revision; "~" sorts before
// everything, even the end of the text. Negative, zero or positive like strcmp.
int compareDebVersions(std::string_view a, std::string_view b);

// RPM order: epoch, then version, then release, each segment compared as rpm
// compares them (digit runs as numbers, letter runs as text, "~" before all,
// "^" after the end only).
int compareRpmVersions(std::string_view a, std::string_view b);

// One segment by rpm's own rule (no epoch or release split).
int rpmSegmentCompare(std::string_view a, std::string_view b);

}  // namespace tolvik::importer
