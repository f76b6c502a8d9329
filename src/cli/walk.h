#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

// Finding the command a command line names.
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

}  // namespace tolvik::cli
