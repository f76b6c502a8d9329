#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace tolvik::cli {

// The hidden command through which completion scripts ask for candidates. It
// is no subcommand: no help text, list or suggestion ever shows it.
inline constexpr std::string_view completionRequest = "__complete";

// Appends the `help` and `completion` commands to a root with subcommands
// (once), finds the command the words name, parses its options and runs it:
// its help text when asked for or when it has no handler, else its handler.
// A failure is reported on standard error as "Error: MSG" (followed, for an
// unknown command, by a hint to run --help) and returned.
base::Expected<void> execute(Command& root, const std::vector<std::string>& words);

// Appends `help` and `completion` unless they are there already.
void addDefaultCommands(Command& root);

}  // namespace tolvik::cli
