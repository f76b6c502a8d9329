#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "registry/dependency_walk.h"
#include "registry/package.h"
#include "registry/registry.h"

namespace tolvik::installer {

// Finds the package for a lower-cased name, as Registry::Find does: by exact name only.
using PackageLookup = registry::DependencyWalk::Lookup;

// The install order for the requested names: the packages themselves, in a
// depth-first post-order in which every package follows all it depends on.
// Names are keyed by their lower-cased spelling; a key already placed adds
// nothing, a key met again on the current path is a cycle ("检测到循环依赖:
// KEY"), and a failed lookup is passed on unchanged.
base::Expected<std::vector<const registry::Package*>> resolveDependencies(const registry::Registry& registry,
                                                                          const std::vector<std::string>& names);
base::Expected<std::vector<const registry::Package*>> resolveDependencies(const PackageLookup& lookup,
                                                                          const std::vector<std::string>& names);

}  // namespace tolvik::installer
