#include "installer/resolve.h"

#include <unordered_set>

#include "base/quote.h"
#include "base/text.h"

namespace tolvik::installer {

namespace {

// A package whose visit has started: it waits for its dependencies from
// `nextDependency` on.
struct Frame {
  const registry::Package* pkg;
  std::string key;
  std::size_t nextDependency = 0;
};

class Resolver {
 public:
  explicit Resolver(const PackageLookup& lookup) : lookup_(lookup) {}

  base::Expected<void> visit(std::string_view name) {
    if (auto entered = enter(name); !entered) return std::unexpected(entered.error());
    while (!path_.empty()) {
      std::size_t top = path_.size() - 1;
      const auto& deps = path_[top].pkg->Dependencies;
      if (path_[top].nextDependency < deps.size()) {
        const std::string& dep = deps[path_[top].nextDependency++];
        if (auto entered = enter(dep); !entered) return std::unexpected(entered.error());
      } else {
        finish();
      }
    }
    return {};
  }

  std::vector<std::string> takeOrder() { return std::move(order_); }

 private:
  // Starts the visit of `name` by pushing it on the path, unless its key is
  // already finished.
  base::Expected<void> enter(std::string_view name) {
    std::string key = base::toLower(name);
    if (finished_.contains(key)) return {};
    if (inProgress_.contains(key)) return base::fail("检测到循环依赖: " + base::visible(key));
    auto pkg = lookup_(key);
    if (!pkg) return std::unexpected(pkg.error());
    inProgress_.insert(key);
    path_.push_back(Frame{*pkg, std::move(key)});
    return {};
  }

  void finish() {
    Frame& frame = path_.back();
    inProgress_.erase(frame.key);
    finished_.insert(std::move(frame.key));
    order_.push_back(frame.pkg->Name);
    path_.pop_back();
  }

  const PackageLookup& lookup_;
  std::unordered_set<std::string> finished_;
  std::unordered_set<std::string> inProgress_;
  std::vector<Frame> path_;
  std::vector<std::string> order_;
};

}  // namespace

base::Expected<std::vector<std::string>> resolveDependencies(const PackageLookup& lookup,
                                                             const std::vector<std::string>& names) {
  Resolver resolver(lookup);
  for (const auto& name : names) {
    if (auto visited = resolver.visit(name); !visited) return std::unexpected(visited.error());
  }
  return resolver.takeOrder();
}

base::Expected<std::vector<std::string>> resolveDependencies(const registry::Registry& registry,
                                                             const std::vector<std::string>& names) {
  return resolveDependencies([&registry](std::string_view key) { return registry.Find(key); }, names);
}

}  // namespace tolvik::installer
