#pragma once

#include <string>

#include "cli/command.h"

// The help and usage texts of a command. They are never styled.
namespace tolvik::cli {

// The long description (else the short one) without trailing white space, an
// empty line, then the usage text.
std::string helpText(const Command& command);

// "Usage:", "Available Commands:", "Flags:", "Global Flags:" and the closing
// hint, each where it applies; ends with a line break. Without
// `withOwnSwitches` "Flags:" lists only the options the command hands down
// (no --help, no --version).
std::string usageText(const Command& command, bool withOwnSwitches = true);

}  // namespace tolvik::cli
