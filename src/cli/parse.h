#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

// Parsing the options of the command a command line names.
namespace tolvik::cli {

// Parses the options of `command` (own and inherited) wherever they stand,
// storing each value in its option (and the option's target), and returns the
// plain words left, in order, including every word after "--".
base::Expected<std::vector<std::string>> parseOptions(Command& command, const std::vector<std::string>& words);

// As parseOptions, but a word that fails is skipped and parsing goes on.
std::vector<std::string> parseOptionsLeniently(Command& command, const std::vector<std::string>& words);

}  // namespace tolvik::cli
