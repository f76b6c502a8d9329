// Strongly connected components: members sorted, and every component after
// the components it reaches.
#include "importer/graph.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tolvik::importer {
namespace {

using Graph = std::vector<std::vector<std::size_t>>;

// One table row: graph[i] lists the nodes that node i points to, and expected holds the components
// in the required order, each with its nodes in ascending order.
struct Components {
  std::string title;
  Graph graph;
  Graph expected;
};

// gtest prints a failing row through PrintTo, so the row shows up by its title rather than as raw
// bytes.
void PrintTo(const Components& row, std::ostream* out) { *out << row.title; }

class StronglyConnected : public testing::TestWithParam<Components> {};

// Components must come after every component they reach, so a sink comes first: in "chain" 0→1→2,
// node 2 leads and node 0 ends the list.
TEST_P(StronglyConnected, FindsEachComponentInDependencyOrder) {
  EXPECT_EQ(stronglyConnected(GetParam().graph), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, StronglyConnected, testing::Values(
    Components{"no edges",          {{}, {}, {}},                    {{0}, {1}, {2}}},
    Components{"chain",             {{1}, {2}, {}},                  {{2}, {1}, {0}}},
    Components{"two cycle",         {{1}, {0}},                      {{0, 1}}},
    Components{"self loop",         {{0}},                           {{0}}},
    Components{"cycle with tail",   {{1}, {2}, {1, 3}, {}},          {{3}, {1, 2}, {0}}},
    Components{"two cycles joined", {{1}, {0, 2}, {3}, {2}},         {{2, 3}, {0, 1}}},
    // The seven-package ruby stack: every member reaches every other one.
    Components{"ruby stack",        {{1}, {2, 6}, {3}, {4}, {5}, {0}, {1}}, {{0, 1, 2, 3, 4, 5, 6}}}),
    test::titleName<Components>);
// clang-format on

TEST(StronglyConnectedChain, LongChainsDoNotExhaustTheStack) {
  // One path 0→1→…→199999, so a search that recursed once per node would nest 200000 calls deep.
  Graph chain(200000);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].push_back(i + 1);
  const auto components = stronglyConnected(chain);
  ASSERT_EQ(components.size(), chain.size());
  // Node 199999 reaches nothing and so comes first; node 0 reaches every other node and so comes
  // last. No node lies on a cycle, so there is one component per node.
  EXPECT_EQ(components.front(), std::vector<std::size_t>{chain.size() - 1});
  EXPECT_EQ(components.back(), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace tolvik::importer
