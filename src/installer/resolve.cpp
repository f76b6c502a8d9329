/*
 * Turns requested names into an install order through registry::DependencyWalk. Each requested
 * name is visited in turn, the walk stops at the first failure, and the accumulated order is taken
 * at the end. The Registry overload wraps Registry::Find as the lookup.
 */
#include "installer/resolve.h"

#include "base/quote.h"

namespace tolvik::installer {

base::Expected<std::vector<const registry::Package*>> resolveDependencies(const PackageLookup& lookup,
                                                                          const std::vector<std::string>& names) {
  registry::DependencyWalk walk(lookup, [](const std::vector<std::string>& cycle) -> base::Expected<void> {
    // Only the first key of the detected cycle goes into the message, passed through
    // base::visible.
    return base::fail("检测到循环依赖: " + base::visible(cycle.front()));
  });
  for (const auto& name : names) {
    // The first failure is returned unchanged, and the order built so far is discarded.
    if (auto visited = walk.visit(name); !visited) return std::unexpected(visited.error());
  }
  return walk.takeOrder();
}

base::Expected<std::vector<const registry::Package*>> resolveDependencies(const registry::Registry& registry,
                                                                          const std::vector<std::string>& names) {
  return resolveDependencies([&registry](const std::string& key) { return registry.Find(key); }, names);
}

}  // namespace tolvik::installer
