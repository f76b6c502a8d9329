#include "registry/dependency_walk.h"

#include <algorithm>

#include "base/text.h"

namespace tolvik::registry {

base::Expected<void> DependencyWalk::visit(std::string_view name) {
  if (auto entered = enter(base::toLower(name)); !entered) return entered;
  while (!path_.empty()) {
    Frame& top = path_.back();
    const std::vector<std::string>& dependencies = top.pkg->Dependencies;
    if (top.nextDependency == dependencies.size()) {
      finish();
      continue;
    }
    if (auto entered = enter(base::toLower(dependencies[top.nextDependency++])); !entered) return entered;
  }
  return {};
}

// Pushes the package of `key` on the path, unless the key was visited or
// the lookup does not follow it; a key still on the path closes a cycle.
base::Expected<void> DependencyWalk::enter(std::string key) {
  if (auto known = state_.find(key); known != state_.end()) {
    if (known->second == State::Done) return {};
    auto from = std::find_if(path_.begin(), path_.end(), [&key](const Frame& frame) { return frame.key == key; });
    std::vector<std::string> cycle;
    for (; from != path_.end(); ++from) cycle.push_back(from->key);
    return onCycle_(cycle);
  }
  auto pkg = lookup_(key);
  if (!pkg) return std::unexpected(pkg.error());
  if (*pkg == nullptr) return {};
  state_.emplace(key, State::OnPath);
  path_.push_back(Frame{*pkg, std::move(key)});
  return {};
}

void DependencyWalk::finish() {
  state_[path_.back().key] = State::Done;
  order_.push_back(path_.back().pkg);
  path_.pop_back();
}

}  // namespace tolvik::registry
