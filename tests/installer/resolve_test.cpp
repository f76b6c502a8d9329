/*
 * Checks that resolveDependencies turns requested names into an install order with every
 * dependency ahead of its dependents and each package once, or fails with a single message. The
 * table cases run against FakePackages, whose lookup matches exact keys only. A request such as
 * "VIM" resolving to "vim" therefore shows that the resolver lower-cases names before looking them
 * up. One test loads a registry from disk to cover name fragments and unreadable manifests. Two
 * tests build chains of 100000 packages.
 */
#include "installer/resolve.h"

#include <gtest/gtest.h>

#include <map>

#include "support/harness.h"

namespace tolvik::installer {
namespace {

using Names = std::vector<std::string>;

Names namesOf(const std::vector<const registry::Package*>& order) {
  Names names;
  for (const registry::Package* pkg : order) names.push_back(pkg->Name);
  return names;
}

// An in-memory set of packages looked up as the registry's Find does: by the
// exact key only.
struct FakePackages {
  // Keyed by the exact name passed to add, so lookup finds nothing for any other spelling.
  std::map<std::string, registry::Package> byName;

  void add(const std::string& name, Names deps = {}) {
    registry::Package pkg;
    pkg.Name = name;
    pkg.Dependencies = std::move(deps);
    byName[name] = std::move(pkg);
  }

  // The lambda captures this and returns pointers into byName, so the FakePackages must outlive
  // both the resolve call and the order it returns.
  PackageLookup lookup() const {
    return [this](const std::string& key) -> base::Expected<const registry::Package*> {
      if (auto it = byName.find(key); it != byName.end()) return &it->second;
      // Builds the same not-found message form that the table's error strings expect, with the key
      // as the resolver asked for it.
      return base::fail("软件包 [" + key + "] 不存在");
    };
  }
};

struct Case {
  std::string title;
  std::map<std::string, Names> packages;  // name -> dependencies
  Names request;
  Names order;        // expected when `error` is empty
  std::string error;  // expected message
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

class ResolveTable : public testing::TestWithParam<Case> {};

TEST_P(ResolveTable, GivesOrderOrError) {
  const Case& c = GetParam();
  FakePackages fake;
  for (const auto& [name, deps] : c.packages) fake.add(name, deps);
  auto order = resolveDependencies(fake.lookup(), c.request);
  if (c.error.empty()) {
    ASSERT_TRUE(order) << order.error().message();
    EXPECT_EQ(namesOf(*order), c.order);
  } else {
    // The streamed names are built only when the assertion fails, which is when order holds a
    // value, so the dereference only runs on success.
    ASSERT_FALSE(order) << testing::PrintToString(namesOf(*order));
    EXPECT_EQ(order.error().message(), c.error);
  }
}

// clang-format off
const std::map<std::string, Names> abcde = {
    {"a", {"c", "d"}}, {"b", {"d", "e"}}, {"c", {}}, {"d", {"c"}}, {"e", {}}};

// Each title becomes the test's name, so titles must be unique and use only letters, digits and
// underscores. Traced a_then_b: a needs c and d; c has none; d needs c, which is already placed;
// this gives c d a. Then b needs d, already placed, and e, giving e b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTable,
    testing::Values(
        Case{"a_then_b", abcde, {"a", "b"}, {"c", "d", "a", "e", "b"}, ""},
        Case{"b_then_a", abcde, {"b", "a"}, {"c", "d", "e", "b", "a"}, ""},
        Case{"empty_request", abcde, {}, {}, ""},
        Case{"same_name_twice_any_case", {{"vim", {}}}, {"vim", "VIM", "Vim"}, {"vim"}, ""},
        Case{"dependency_listed_twice", {{"app", {"lib", "LIB", "lib"}}, {"lib", {}}}, {"app"}, {"lib", "app"}, ""},
        Case{"capitals_give_lower_key_and_stored_name", {{"libreoffice", {"jdk"}}, {"jdk", {}}},
             {"LibreOffice"}, {"jdk", "libreoffice"}, ""},
        Case{"self_dependency", {{"loop", {"Loop"}}}, {"LOOP"}, {}, "检测到循环依赖: loop"},
        Case{"pair_cycle_from_a", {{"a", {"b"}}, {"b", {"a"}}}, {"a"}, {}, "检测到循环依赖: a"},
        Case{"pair_cycle_from_b", {{"a", {"b"}}, {"b", {"a"}}}, {"b"}, {}, "检测到循环依赖: b"},
        Case{"cycle_below_the_root", {{"top", {"x"}}, {"x", {"y"}}, {"y", {"x"}}}, {"top"}, {},
             "检测到循环依赖: x"},
        Case{"diamond_is_no_cycle", {{"top", {"l", "r"}}, {"l", {"base"}}, {"r", {"base"}}, {"base", {}}},
             {"top"}, {"base", "l", "r", "top"}, ""},
        Case{"missing_deep_dependency_fails_everything",
             {{"ok", {}}, {"app", {"mid"}}, {"mid", {"Gone"}}}, {"ok", "app"}, {}, "软件包 [gone] 不存在"},
        Case{"missing_requested_name_is_lower_cased", {{"vim", {}}}, {"NoSuch"}, {}, "软件包 [nosuch] 不存在"},
        Case{"fragment_is_no_name", {{"vim", {}}, {"vim-plugins", {"vim"}}}, {"vim-plugins", "vi"}, {},
             "软件包 [vi] 不存在"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.title; });
// clang-format on

// On a loaded registry, requested names and dependencies are exact names: a
// fragment of a name is refused with a hint, and a folder whose manifest is
// broken is reported as such, not taken for a package that contains its name.
TEST(ResolveRegistry, ExactNamesAndBrokenFolders) {
  test::TempDir dir;
  const std::string os = dir / "root/debian-12";
  // The jq manifest leaves its list unclosed, so it cannot be read. tool reaches jq only through
  // the dependency JQ.
  test::writeFile(os + "/jq/package.yaml", "dependencies: [libjq1\n");
  test::writeFile(os + "/libjq1/package.yaml", "dependencies: [libonig5]\n");
  test::writeFile(os + "/libonig5/package.yaml", "");
  test::writeFile(os + "/tool/package.yaml", "dependencies: [JQ]\n");
  osdetect::OSInfo info;
  info.ID = "debian-12";
  auto registry = registry::Load(dir / "root", info);
  ASSERT_TRUE(registry) << registry.error().message();

  // LIBJQ1 is lower-cased to libjq1, whose dependency libonig5 has an empty manifest and comes
  // first. jq's unreadable manifest does not affect this request, which never reaches it.
  auto order = resolveDependencies(*registry, {"LIBJQ1"});
  ASSERT_TRUE(order) << order.error().message();
  EXPECT_EQ(namesOf(*order), (Names{"libonig5", "libjq1"}));

  // The expected start of the message for an unreadable manifest names the lower-cased package and
  // its folder. The parser's own text follows and is not checked.
  const std::string broken = "软件包 [jq] 的清单无法使用 (" + os + "/jq): ";
  for (const char* asked : {"jq", "tool"}) {
    auto failed = resolveDependencies(*registry, {asked});
    ASSERT_FALSE(failed) << asked;
    EXPECT_TRUE(failed.error().message().starts_with(broken)) << failed.error().message();
  }
  // onig is only part of libonig5's name, so it is refused, with a hint that lists the packages
  // whose names contain it.
  auto fragment = resolveDependencies(*registry, {"onig"});
  ASSERT_FALSE(fragment);
  EXPECT_EQ(fragment.error().message(), "软件包 [onig] 不存在\n提示: 名称中含有 onig 的软件包: libonig5");
}

// A chain p0 -> p1 -> ... -> p99999 must resolve without exhausting the call
// stack, deepest package first.
TEST(ResolveDeep, HundredThousandChainResolves) {
  constexpr int depth = 100000;
  FakePackages fake;
  for (int i = 0; i < depth; ++i) {
    fake.add("p" + std::to_string(i), i + 1 < depth ? Names{"p" + std::to_string(i + 1)} : Names{});
  }
  auto order = resolveDependencies(fake.lookup(), {"p0"});
  ASSERT_TRUE(order) << order.error().message();
  ASSERT_EQ(order->size(), std::size_t(depth));
  // The deepest package, p99999, has no dependencies and so comes first. The requested p0 comes
  // last.
  EXPECT_EQ(order->front()->Name, "p" + std::to_string(depth - 1));
  EXPECT_EQ(order->back()->Name, "p0");
}

TEST(ResolveDeep, HundredThousandChainClosingACycleIsReported) {
  constexpr int depth = 100000;
  FakePackages fake;
  // (i + 1) % depth makes p99999 depend on p0, which closes the chain back on its start. As in the
  // table's pair cycles, the message names the package reached a second time.
  for (int i = 0; i < depth; ++i) fake.add("p" + std::to_string(i), {"p" + std::to_string((i + 1) % depth)});
  auto order = resolveDependencies(fake.lookup(), {"p0"});
  ASSERT_FALSE(order);
  EXPECT_EQ(order.error().message(), "检测到循环依赖: p0");
}

}  // namespace
}  // namespace tolvik::installer
