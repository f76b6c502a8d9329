#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "registry/package.h"

namespace tolvik::registry {

// Depth-first over packages and the packages their dependencies name, keyed
// by lower-cased name, with an explicit stack, so that a chain of any depth is
// walked without exhausting the call stack. Install order and `tolvik check`
// both walk the dependencies this way, so they agree on what is a cycle.
class DependencyWalk {
 public:
  // The package a lower-cased key names; nullptr when the walk is not to
  // follow that key. A failure ends the walk with it.
  using Lookup = std::function<base::Expected<const Package*>(const std::string& key)>;
  // A dependency led back to a package still on the current path. `cycle`
  // holds the keys of the path from that package to the one whose dependency
  // closes the cycle. A failure ends the walk with it.
  using OnCycle = std::function<base::Expected<void>(const std::vector<std::string>& cycle)>;

  DependencyWalk(Lookup lookup, OnCycle onCycle) : lookup_(std::move(lookup)), onCycle_(std::move(onCycle)) {}

  // Visits `name` and everything it depends on, unless its key was visited
  // already. Each package is placed in the order once all it depends on is.
  base::Expected<void> visit(std::string_view name);

  // The packages visited, each after all it depends on.
  std::vector<const Package*> takeOrder() { return std::move(order_); }

 private:
  enum class State { OnPath, Done };
  struct Frame {
    const Package* pkg;
    std::string key;
    std::size_t nextDependency = 0;
  };

  base::Expected<void> enter(std::string key);
  void finish();

  Lookup lookup_;
  OnCycle onCycle_;
  std::unordered_map<std::string, State> state_;  // looked up only, never walked
  std::vector<Frame> path_;
  std::vector<const Package*> order_;
};

}  // namespace tolvik::registry
