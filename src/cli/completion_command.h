#pragma once

#include <memory>

#include "cli/command.h"

// The `completion` command every program with subcommands gets.
namespace tolvik::cli {

std::unique_ptr<Command> makeCompletionCommand(const Command& root);

}  // namespace tolvik::cli
