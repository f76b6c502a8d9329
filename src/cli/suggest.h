#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

// "Did you mean this?" for a word that names no command.
namespace tolvik::cli {

// Insertions, deletions and substitutions of single bytes, each costing 1.
std::size_t editDistance(std::string_view a, std::string_view b);

// Subcommands of `command`, in attach order and never `help`, whose name is
// within edit distance 2 of `typed` or begins with it (both lower-cased).
std::vector<std::string> suggestions(const Command& command, std::string_view typed);

// "" without suggestions, else "\n\nDid you mean this?\n" and "\tNAME\n" each.
std::string suggestionText(const Command& command, std::string_view typed);

}  // namespace tolvik::cli
