/*
 * Finds the strongly connected components of a successor-list graph with Tarjan's algorithm,
 * walked without recursion. Tarjan holds only a reference to the lists, so they must outlive
 * run(), which starts a walk from each node that has no index yet. enter pushes nodes onto stack_
 * as they are first reached. When a finished node's low link equals its own index, closeComponent
 * pops the stack down to that node to form one component. Components are appended in the order
 * they close.
 */
#include "importer/graph.h"

#include <algorithm>
#include <limits>

namespace tolvik::importer {

namespace {

// The largest size_t marks a node with no index yet; counter_ gives indices from 0 up.
constexpr std::size_t unvisited = std::numeric_limits<std::size_t>::max();

class Tarjan {
 public:
  explicit Tarjan(const std::vector<std::vector<std::size_t>>& successors)
      : successors_(successors),
        index_(successors.size(), unvisited),
        low_(successors.size(), 0),
        onStack_(successors.size(), false) {}

  std::vector<std::vector<std::size_t>> run() {
    for (std::size_t node = 0; node < successors_.size(); ++node)
      if (index_[node] == unvisited) visit(node);
    return std::move(components_);
  }

 private:
  // Walks with an explicit stack of (node, next successor) frames, so that a
  // long chain of dependencies cannot exhaust the call stack.
  void visit(std::size_t root) {
    std::vector<std::pair<std::size_t, std::size_t>> frames{{root, 0}};
    enter(root);
    while (!frames.empty()) {
      auto& [node, next] = frames.back();
      if (next < successors_[node].size()) {
        // next is advanced before push_back, because pushing can reallocate frames and invalidate
        // the node and next bindings.
        const std::size_t successor = successors_[node][next++];
        if (index_[successor] == unvisited) {
          enter(successor);
          frames.push_back({successor, 0});
        } else if (onStack_[successor]) {
          low_[node] = std::min(low_[node], index_[successor]);
        }
        continue;
      }
      const std::size_t done = node;
      frames.pop_back();
      // A finished child passes its low link up to the frame below it, its parent in the walk.
      if (!frames.empty()) low_[frames.back().first] = std::min(low_[frames.back().first], low_[done]);
      if (low_[done] == index_[done]) closeComponent(done);
    }
  }

  void enter(std::size_t node) {
    index_[node] = low_[node] = counter_++;
    stack_.push_back(node);
    onStack_[node] = true;
  }

  void closeComponent(std::size_t root) {
    std::vector<std::size_t> component;
    std::size_t member;
    do {
      member = stack_.back();
      stack_.pop_back();
      onStack_[member] = false;
      component.push_back(member);
    } while (member != root);
    // Sorted so each component lists its members in ascending index order.
    std::ranges::sort(component);
    components_.push_back(std::move(component));
  }

  const std::vector<std::vector<std::size_t>>& successors_;
  std::vector<std::size_t> index_, low_;
  std::vector<bool> onStack_;
  std::vector<std::size_t> stack_;
  std::size_t counter_ = 0;
  std::vector<std::vector<std::size_t>> components_;
};

}  // namespace

std::vector<std::vector<std::size_t>> stronglyConnected(const std::vector<std::vector<std::size_t>>& successors) {
  return Tarjan(successors).run();
}

}  // namespace tolvik::importer
