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

// `text` with each run of bytes that cannot stand in a test name written as
// one "_": "first fit wins, not the longest" is "first_fit_wins_not_the_longest".
std::string testNameOf(std::string_view text);

// "4_list_long_all" for row 4, {"list", "--all"}, "7_run_short_lU00E9" for
// {"run", "-lé"}, and "0_no_words" for row 0, {}: each word is spelled so
// that it reads, and the row's number keeps names apart that would still
// meet ("-d=" and "-d_").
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
