#pragma once

#include <memory>

#include "cli/command.h"

// The two commands every program with subcommands gets: `help` and `completion`.
namespace tolvik::cli {

std::unique_ptr<Command> makeHelpCommand(const Command& root);
std::unique_ptr<Command> makeCompletionCommand(const Command& root);

}  // namespace tolvik::cli
