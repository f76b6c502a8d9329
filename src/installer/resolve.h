#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "registry/package.h"
#include "registry/registry.h"

namespace tolvik::installer {

// Finds the package for a lower-cased name, as Registry::Find does: by exact name only.
using PackageLookup = std::function<base::Expected<const registry::Package*>(std::string_view key)>;

// The install order for the requested names: a depth-first post-order in
// which every package follows all it depends on. Names are keyed by their
// lower-cased spelling; a key already placed adds nothing, a key met again on
// the current path is a cycle ("检测到循环依赖: KEY"), and a failed lookup is
// passed on unchanged. Works with an explicit stack, so a chain of any depth
// resolves without exhausting the call stack.
base::Expected<std::vector<std::string>> resolveDependencies(const registry::Registry& registry,
                                                             const std::vector<std::string>& names);
base::Expected<std::vector<std::string>> resolveDependencies(const PackageLookup& lookup,
                                                             const std::vector<std::string>& names);

}  // namespace tolvik::installer
