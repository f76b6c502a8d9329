#pragma once

#include <cstddef>
#include <vector>

namespace tolvik::importer {

// The strongly connected components of a graph given as lists of successors
// (Tarjan). Each component's members are sorted; components come so that
// every component stands after all the components it reaches.
std::vector<std::vector<std::size_t>> stronglyConnected(const std::vector<std::vector<std::size_t>>& successors);

}  // namespace tolvik::importer
