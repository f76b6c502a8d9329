#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

// Finding the command a command line names, and parsing its options.
namespace tolvik::cli {

// Where a walk ends; `C` is Command, or const Command for a walk that only reads.
template <class C>
struct FoundIn {
  C* command = nullptr;
  std::vector<std::string> words;      // the words without the command names walked through
  std::optional<std::string> unknown;  // a first plain word that names no subcommand of the root
};
using Found = FoundIn<Command>;

// Walks the words from `root`: option words are skipped (with the value word
// of an option that is not a switch), each plain word descends into the
// subcommand it names, the first that names none ends the walk, "--" ends it.
// A walk from a mutable root ends on a command whose options can be parsed.
Found walk(Command& root, const std::vector<std::string>& words);
FoundIn<const Command> walk(const Command& root, const std::vector<std::string>& words);

// Whether the option word `word` takes the word after it as its value, as far
// as a walk over `command` can tell ("--name" or "-x" without "=" that is not
// a switch; an unknown option counts as taking one).
bool takesNextWord(const Command& command, const std::string& word);

// Parses the options of `command` (own and inherited) wherever they stand,
// storing each value in its option (and the option's target), and returns the
// plain words left, in order, including every word after "--".
base::Expected<std::vector<std::string>> parseOptions(Command& command, const std::vector<std::string>& words);

// As parseOptions, but a word that fails is skipped and parsing goes on.
std::vector<std::string> parseOptionsLeniently(Command& command, const std::vector<std::string>& words);

}  // namespace tolvik::cli
