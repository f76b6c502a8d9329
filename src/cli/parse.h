#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

// Finding the command a command line names, and parsing its options.
namespace tolvik::cli {

struct Found {
  Command* command = nullptr;
  std::vector<std::string> words;      // the words without the command names walked through
  std::optional<std::string> unknown;  // a first plain word that names no subcommand of the root
};

// Walks the words from `root`: option words are skipped (with the value word
// of an option that is not a switch), each plain word descends into the
// subcommand it names, the first that names none ends the walk, "--" ends it.
Found walk(const Command& root, const std::vector<std::string>& words);

// Whether the option word `word` takes the word after it as its value, as far
// as a walk over `command` can tell ("--name" or "-x" without "=" that is not
// a switch; an unknown option counts as taking one).
bool takesNextWord(const Command& command, const std::string& word);

// Parses the options of `command` (own and inherited) wherever they stand and
// returns the plain words left, in order, including every word after "--".
base::Expected<std::vector<std::string>> parseOptions(const Command& command, const std::vector<std::string>& words);

// As parseOptions, but a word that fails is skipped and parsing goes on.
std::vector<std::string> parseOptionsLeniently(const Command& command, const std::vector<std::string>& words);

}  // namespace tolvik::cli
