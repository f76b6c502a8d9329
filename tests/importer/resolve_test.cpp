// Resolving a set's dependencies as the package manager would: the edges
// chosen, what is assumed present, and the errors that name both packages.
#include "importer/resolve.h"

#include <gtest/gtest.h>

#include "importer/deb.h"
#include "support/case_name.h"

namespace tolvik::importer {
namespace {

// Builds a Deb package from control-style relation text. parseDebRelations is dereferenced
// unchecked, so the text must parse. The path is the name plus ".deb", which the refusal messages
// below quote.
PackageMeta deb(const std::string& name, const std::string& version, const std::string& depends,
                const std::string& provides = "") {
  PackageMeta meta{Family::Deb, name + ".deb", name, version, "amd64", "", {}, {}, {}};
  meta.depends = *parseDebRelations(depends);
  const auto offered = *parseDebRelations(provides);
  // Only the first relation of each Provides group is kept, so "v (= 3)" offers v at version 3.
  for (const Alternatives& group : offered) meta.provides.push_back(group.front());
  return meta;
}

// Builds an Rpm package with each require as a group of one, since rpm requires here carry no "|"
// choices.
PackageMeta rpm(const std::string& name, const std::string& version, std::vector<Relation> requires_,
                std::vector<Relation> provides = {}, std::vector<std::string> files = {}) {
  PackageMeta meta{Family::Rpm, name + ".rpm", name, version, "x86_64", "", {}, std::move(provides), std::move(files)};
  for (Relation& require : requires_) meta.depends.push_back({std::move(require)});
  return meta;
}

// Each unit's needs by name, "a>b,c" per unit, units joined by " ".
std::string edges(const PackageSet& set, const Resolution& resolution) {
  // Needs hold indices into set.units. Unit a needing units b and c gives "a>b,c". Units without
  // needs are skipped, so a resolution with no edges yields "".
  std::string text;
  for (std::size_t i = 0; i < set.units.size(); ++i) {
    if (resolution.needs[i].empty()) continue;
    text += (text.empty() ? "" : " ") + set.units[i].name + ">";
    for (std::size_t j = 0; j < resolution.needs[i].size(); ++j)
      text += (j ? "," : "") + set.units[resolution.needs[i][j]].name;
  }
  return text;
}

// One resolution row: expectedEdges uses the edges() text, and expectedAssumed lists the relation
// groups, as text, that are met neither by the set nor by a baseline.
struct Resolve {
  std::string title;
  std::vector<PackageMeta> packages;
  // As the rows show, with no baseline an unmet group is assumed present. With a baseline, an
  // unmet deb group is an error, while an rpm soname is still assumed.
  std::optional<Baseline> baseline;
  std::string expectedEdges;
  std::vector<std::string> expectedAssumed;
};

void PrintTo(const Resolve& row, std::ostream* out) { *out << row.title; }

class ResolveSet : public testing::TestWithParam<Resolve> {};

TEST_P(ResolveSet, ChoosesLikeThePackageManager) {
  const Resolve& row = GetParam();
  auto set = collectSet(row.packages);
  ASSERT_TRUE(set);
  // resolveSet works on the set that collectSet built, so collectSet must succeed first.
  auto resolution = resolveSet(*set, row.baseline);
  ASSERT_TRUE(resolution) << resolution.error().message();
  EXPECT_EQ(edges(*set, *resolution), row.expectedEdges);
  EXPECT_EQ(resolution->assumed, row.expectedAssumed);
}

// A soname capability with no version. In the rows it is met only through a package's Provides,
// not through a file.
const Relation soname{"libz.so.1()(64bit)", Op::None, ""};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ResolveSet, testing::Values(
    Resolve{"versioned dependency met",
            {deb("a", "1", "b (>= 1.0)"), deb("b", "1.2", "")}, {}, "a>b", {}},
    Resolve{"first alternative in the set wins",
            {deb("a", "1", "c | b"), deb("b", "1", ""), deb("c", "1", "")}, {}, "a>c", {}},
    Resolve{"alternative outside the set skipped for one inside",
            {deb("a", "1", "media-types | mime-support"), deb("mime-support", "1", "")}, {}, "a>mime-support", {}},
    Resolve{"baseline alternative before one in the set",
            {deb("a", "1", "x | b"), deb("b", "1", "")}, Baseline{{"x", "1"}}, "", {}},
    Resolve{"virtual name through Provides",
            {deb("vim", "1", "editor"), deb("nano", "1", "", "editor")}, {}, "vim>nano", {}},
    Resolve{"versioned virtual needs a versioned provide",
            {deb("a", "1", "v (>= 2)"), deb("p", "1", "", "v (= 3)")}, {}, "a>p", {}},
    Resolve{"outside the set assumed present",
            {deb("a", "1", "libc6 (>= 2.34), zlib1g | libz")}, {}, "", {"libc6 (>= 2.34)", "zlib1g | libz"}},
    Resolve{"baseline meets what the set lacks",
            {deb("a", "1", "libc6 (>= 2.34)")}, Baseline{{"libc6", "2.36-9"}}, "", {}},
    Resolve{"own provide is no edge",
            {deb("a", "1", "x", "x")}, {}, "", {}},
    Resolve{"rpm file require",
            {rpm("a", "1-1", {{"/bin/sh", Op::None, ""}}), rpm("bash", "5-1", {}, {}, {"/bin/sh"})}, {}, "a>bash", {}},
    Resolve{"rpm soname through Provides",
            {rpm("a", "1-1", {soname}), rpm("zlib", "1.2-1", {}, {soname})}, {}, "a>zlib", {}},
    Resolve{"rpm unversioned provide meets a versioned require",
            {rpm("a", "1-1", {{"cap", Op::GreaterEqual, "2"}}), rpm("b", "1-1", {}, {{"cap", Op::None, ""}})}, {}, "a>b", {}},
    Resolve{"rpm soname not checked against a baseline",
            {rpm("a", "1-1", {soname})}, Baseline{}, "", {"libz.so.1()(64bit)"}}),
    test::titleName<Resolve>);
// clang-format on

TEST(ResolveSetPreDepends, OrderLikeDepends) {
  // Pre-Depends read from real control text gives the same edge as Depends would. The path is set
  // by hand because the control text carries none.
  PackageMeta control;
  ASSERT_TRUE(parseDebControl("Package: a\nVersion: 1\nArchitecture: all\nPre-Depends: b\n", control));
  control.path = "a.deb";
  auto set = collectSet({control, deb("b", "1", "")});
  auto resolution = resolveSet(*set, std::nullopt);
  ASSERT_TRUE(resolution);
  EXPECT_EQ(edges(*set, *resolution), "a>b");
}

// One failing row. message is the whole expected error text, which names the needing package with
// its version and the imported package with its version.
struct Failure {
  std::string title;
  std::vector<PackageMeta> packages;
  std::optional<Baseline> baseline;
  std::string message;
};

void PrintTo(const Failure& row, std::ostream* out) { *out << row.title; }

class ResolveFailure : public testing::TestWithParam<Failure> {};

TEST_P(ResolveFailure, NamesBothPackages) {
  auto set = collectSet(GetParam().packages);
  ASSERT_TRUE(set);
  auto resolution = resolveSet(*set, GetParam().baseline);
  ASSERT_FALSE(resolution);
  EXPECT_EQ(resolution.error().message(), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ResolveFailure, testing::Values(
    Failure{"version too old in the set",
            {deb("a", "1", "b (>= 2.0)"), deb("b", "1.5", "")}, {},
            "版本约束无法满足: a 1 需要 b (>= 2.0)，而导入的 b 是 1.5"},
    Failure{"version too new in the set",
            {deb("a", "1", "b (<< 1:0)"), deb("b", "1:2", "")}, {},
            "版本约束无法满足: a 1 需要 b (<< 1:0)，而导入的 b 是 1:2"},
    Failure{"baseline lacks the dependency",
            {deb("a", "1", "libc6 (>= 2.34) | musl")}, Baseline{{"libc6", "2.31-13"}},
            "依赖缺失: a 1 需要 libc6 (>= 2.34) | musl，导入的软件包和目标系统的基线中都没有"},
    Failure{"rpm version conflict",
            {rpm("a", "1-1", {{"b", Op::Equal, "2-1"}}), rpm("b", "2-2", {})}, {},
            "版本约束无法满足: a 1-1 需要 b = 2-1，而导入的 b 是 2-2"}),
    test::titleName<Failure>);
// clang-format on

TEST(CollectSet, LeavesOutNamesThatCouldReachPathsOrOptions) {
  // Names that start with "-" or hold "../" are refused and left out of the units. Each refusal
  // reads "name version (file): reason", and the file is the base name, so ../etc.deb shows as
  // etc.deb.
  auto set = collectSet({deb("../etc", "1", ""), deb("-rf", "1", ""), deb("ok", "1", "")});
  ASSERT_TRUE(set);
  ASSERT_EQ(set->units.size(), 1u);
  EXPECT_EQ(set->units[0].name, "ok");
  EXPECT_EQ(set->refused, (std::vector<std::string>{"../etc 1 (etc.deb): 软件包名不能用作文件夹名",
                                                    "-rf 1 (-rf.deb): 软件包名不能用作文件夹名"}));
}

// Versions 1 and 2 of a on amd64 plus version 2 on arm64. Version 1 is refused as older, and the
// one unit keeps the two version-2 files, one per architecture.
TEST(CollectSet, KeepsTheNewestVersionAndOneFilePerArchitecture) {
  PackageMeta arm = deb("a", "2", "");
  arm.arch = "arm64";
  arm.path = "a-arm.deb";
  auto set = collectSet({deb("a", "1", ""), deb("a", "2", ""), arm});
  ASSERT_TRUE(set);
  ASSERT_EQ(set->units.size(), 1u);
  EXPECT_EQ(set->units[0].version, "2");
  EXPECT_EQ(set->units[0].files.size(), 2u);
  EXPECT_EQ(set->refused, std::vector<std::string>{"a 1 (a.deb): 有更新的版本 2"});
}

struct BaselineLines {
  std::string title, text;
  Baseline expected;
};

void PrintTo(const BaselineLines& row, std::ostream* out) { *out << row.title; }

class ParseBaseline : public testing::TestWithParam<BaselineLines> {};

// Lines may come from dpkg-query -W (name, tab, version) or from rpm -qa
// (name-version-release.arch). A ":amd64" suffix and a trailing ".arch" are dropped, and a dpkg
// line with an empty version is skipped.
TEST_P(ParseBaseline, ReadsNamesAndVersions) {
  auto baseline = parseBaseline(GetParam().text);
  ASSERT_TRUE(baseline) << baseline.error().message();
  EXPECT_EQ(*baseline, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParseBaseline, testing::Values(
    BaselineLines{"dpkg-query", "bash\t5.2.15-2+b2\nlibc6:amd64\t2.36-9\n", {{"bash", "5.2.15-2+b2"}, {"libc6", "2.36-9"}}},
    BaselineLines{"dpkg-query not installed", "old\t\nbash\t5\n", {{"bash", "5"}}},
    BaselineLines{"rpm -qa", "bash-5.1.8-6.el9.x86_64\nglibc-common-2.34-60.el9.aarch64\n",
                  {{"bash", "5.1.8-6.el9"}, {"glibc-common", "2.34-60.el9"}}},
    BaselineLines{"rpm -qa without arch", "gpg-pubkey-8483c65d-5ccc5b19\n", {{"gpg-pubkey", "8483c65d-5ccc5b19"}}}),
    test::titleName<BaselineLines>);
// clang-format on

TEST(ParseBaselineErrors, ALineOfNeitherFormNamesItsNumber) {
  auto baseline = parseBaseline("bash\t5\nnonsense\n");
  ASSERT_FALSE(baseline);
  EXPECT_EQ(baseline.error().message(), "第 2 行既不是 dpkg-query -W 也不是 rpm -qa 的输出: nonsense");
}

}  // namespace
}  // namespace tolvik::importer
