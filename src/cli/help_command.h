#pragma once

#include <memory>

#include "cli/command.h"

// The `help` command every program with subcommands gets.
namespace tolvik::cli {

std::unique_ptr<Command> makeHelpCommand(const Command& root);

}  // namespace tolvik::cli
