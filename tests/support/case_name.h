#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Names for the rows of parameterised tests: ctest lists each row under a
// readable name that stays the same from build to build, so a failure
// names the row it comes from.
namespace tolvik::test {

// `text` with every byte that cannot stand in a test name written as "_".
std::string testNameOf(std::string_view text);

// "4_list___all" for row 4, {"list", "--all"}, and "0_no_words" for row 0,
// {}: the row's number keeps names apart that differ only in such bytes.
std::string testNameOf(std::size_t index, const std::vector<std::string>& words);

// Name generator for tables whose rows carry a `title`.
template <class Case>
std::string titleName(const testing::TestParamInfo<Case>& info) {
  return testNameOf(info.param.title);
}

// Name generator for tables whose rows carry command-line words in `Case::*Words`.
template <class Case, auto Words>
std::string wordsName(const testing::TestParamInfo<Case>& info) {
  return testNameOf(info.index, info.param.*Words);
}

}  // namespace tolvik::test
