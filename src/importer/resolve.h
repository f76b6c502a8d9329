#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "importer/set.h"

// Which package of the set each dependency leads to, as the package manager
// would choose it.
namespace tolvik::importer {

// The packages a target system has: name to installed version.
using Baseline = std::map<std::string, std::string>;

// Reads the output of `dpkg-query -W` ("name[:arch]\tversion") or `rpm -qa`
// ("name-version-release.arch"); lines of neither form fail with their number.
base::Expected<Baseline> parseBaseline(std::string_view text);

struct Resolution {
  std::vector<std::vector<std::size_t>> needs;  // per unit: the units it depends on, no repeats
  std::vector<std::string> assumed;             // dependencies met by nothing in the set, sorted
};

// Resolves every dependency of every unit. An alternative counts when a
// package of the set (by name, Provides or, for RPM, a file it installs)
// meets its version, or else when the baseline does. A dependency that only
// a wrong version in the set could meet fails, naming both packages; with a
// baseline, one that nothing meets fails; without one, it is assumed present.
base::Expected<Resolution> resolveSet(const PackageSet& set, const std::optional<Baseline>& baseline);

}  // namespace tolvik::importer
