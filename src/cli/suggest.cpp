/*
 * Finds "Did you mean" candidates for a mistyped command. editDistance gives the byte-level edit
 * distance. suggestions keeps the children, other than help, that are close to the typed word or
 * start with it, ignoring case. suggestionText formats them.
 */
#include "cli/suggest.h"

#include <numeric>

#include "base/text.h"

namespace tolvik::cli {

namespace {
constexpr std::size_t maxSuggestionDistance = 2;
}

// Uses one row of the table: row[j] holds the distance between the first i bytes of a and the
// first j of b, and diagonal keeps the previous row's j-1 entry. "isntall" against "install" gives
// 2, from two substitutions.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t(0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> suggestions(const Command& command, std::string_view typed) {
  const std::string lowerTyped = base::toLower(typed);
  std::vector<std::string> names;
  for (const auto& child : command.commands()) {
    if (child->name() == "help") continue;
    const std::string lowerName = base::toLower(child->name());
    // An empty typed word is a prefix of every name, so every child except help is suggested.
    if (editDistance(lowerTyped, lowerName) <= maxSuggestionDistance || lowerName.starts_with(lowerTyped)) {
      names.emplace_back(child->name());
    }
  }
  return names;
}

std::string suggestionText(const Command& command, std::string_view typed) {
  auto names = suggestions(command, typed);
  if (names.empty()) return {};
  std::string text = "\n\nDid you mean this?\n";
  for (const auto& name : names) text += "\t" + name + "\n";
  return text;
}

}  // namespace tolvik::cli
