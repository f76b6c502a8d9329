#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

// The answers of the hidden completion request.
namespace tolvik::cli {

// Answers "__complete [--no-descriptions] -- WORD...", where the words are
// those typed after the program name and the last one is being completed
// (possibly empty). Prints "values" or "dirs" on the first line, then one
// candidate per line, with a tab and a description unless switched off.
// Prints nothing else and never fails; handlers do not run.
void answerCompletionRequest(Command& root, const std::vector<std::string>& request);

// Candidates for the word `typed` after the complete words `words`. The
// options among the words are parsed into the tree first (values and targets,
// failures skipped), so the completers asked see what the line has set, such
// as a packages root typed before the word.
Candidates completionCandidates(Command& root, const std::vector<std::string>& words, std::string_view typed);

// The subcommands of `command`, by name, with their short descriptions.
Candidates subcommandCandidates(const Command& command);

}  // namespace tolvik::cli
