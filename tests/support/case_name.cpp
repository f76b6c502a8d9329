#include "support/case_name.h"

#include <cctype>

namespace tolvik::test {

std::string testNameOf(std::string_view text) {
  std::string name;
  for (unsigned char c : text) name += std::isalnum(c) ? char(c) : '_';
  return name;
}

std::string testNameOf(std::size_t index, const std::vector<std::string>& words) {
  std::string name = std::to_string(index);
  if (words.empty()) return name + "_no_words";
  for (const std::string& word : words) name += "_" + testNameOf(word);
  return name;
}

}  // namespace tolvik::test
