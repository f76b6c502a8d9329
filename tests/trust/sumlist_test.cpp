#include "trust/sumlist.h"

#include <gtest/gtest.h>

namespace tolvik::trust {
namespace {

SumList sample() {
  SumList list;
  list.paths["os/a/install.sh"] = {Listed::Kind::File, std::string(64, 'a'), 0755, ""};
  list.paths["os/a/lib/x"] = {Listed::Kind::File, std::string(64, 'b'), 0644, ""};
  list.paths["os/a/link"] = {Listed::Kind::Link, "", 0, "install.sh"};
  list.paths["os/ab/package.yaml"] = {Listed::Kind::File, std::string(64, 'c'), 0644, ""};
  return list;
}

TEST(MatchListed, TellsUnlistedChangedAndRetypedPathsApart) {
  SumList list = sample();
  using K = Listed::Kind;
  EXPECT_TRUE(matchListed(list, "os/a/install.sh", {K::File, std::string(64, 'a'), ""}).has_value());
  EXPECT_TRUE(matchListed(list, "os/a/link", {K::Link, "", "install.sh"}).has_value());
  EXPECT_EQ(matchListed(list, "os/a/new", {K::File, "x", ""}).error().message(), "文件不在签名清单中: os/a/new");
  EXPECT_EQ(matchListed(list, "os/a/lib/x", {K::File, std::string(64, 'a'), ""}).error().message(),
            "文件内容与签名清单不符: os/a/lib/x");
  EXPECT_EQ(matchListed(list, "os/a/link", {K::Link, "", "lib/x"}).error().message(),
            "文件内容与签名清单不符: os/a/link");
  EXPECT_EQ(matchListed(list, "os/a/install.sh", {K::Link, "", "x"}).error().message(),
            "文件类型与签名清单不符: os/a/install.sh");
}

TEST(ListedUnder, TakesOnlyTheFolderNotItsNamesakes) {
  EXPECT_EQ(listedUnder(sample(), "os/a"),
            (std::vector<std::string>{"os/a/install.sh", "os/a/lib/x", "os/a/link"}));
  EXPECT_TRUE(listedUnder(sample(), "os/none").empty());
}

}  // namespace
}  // namespace tolvik::trust
