#pragma once

#include <string_view>

#include "cli/command.h"
#include "cmd/commands.h"

// Completion candidates that know the packages root: they read the values of
// --packages-dir and --os typed on the line being completed.
namespace tolvik::cmd {

// --packages-dir: directory names, completed by the shell.
cli::Candidates completePackagesRoot(std::string_view typed);
// --os: the OS directory names under the packages root.
cli::Candidates completeOSNames(std::string_view typed);
// install: every package name of the registry not typed yet.
cli::Candidates completeInstallNames(const cli::Command& command, const Args& args, std::string_view typed);
// info: the package names, for the one word it takes.
cli::Candidates completeInfoName(const cli::Command& command, const Args& args, std::string_view typed);

}  // namespace tolvik::cmd
