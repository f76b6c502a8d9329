/*
 * Runs one command line. It first adds the built-in help and completion commands. Then it either
 * answers a completion request or walks to the named command, parses its options and calls its
 * handler. Any failure is printed with an "Error:" prefix.
 */
#include "cli/execute.h"

#include "base/quote.h"
#include "base/style.h"
#include "cli/complete.h"
#include "cli/completion_command.h"
#include "cli/help.h"
#include "cli/help_command.h"
#include "cli/parse.h"
#include "cli/suggest.h"
#include "cli/walk.h"

namespace tolvik::cli {

namespace {

base::Expected<void> run(Command& command, const std::vector<std::string>& words) {
  auto args = parseOptions(command, words);
  if (!args) return std::unexpected(args.error());
  const bool helpAsked = command.boolFlag("help").value_or(false);
  // --help wins over --version, and the version switch is only consulted when a version text was
  // set.
  if (!helpAsked && !command.version().empty() && command.boolFlag("version").value_or(false)) {
    base::print(command.version() + "\n");
    return {};
  }
  if (helpAsked || !command.handler) {
    base::print(helpText(command));
    return {};
  }
  // The argument rule runs after help and version, so those still work with a wrong number of
  // words.
  if (command.argRule) {
    if (auto allowed = command.argRule(command, *args); !allowed) return std::unexpected(allowed.error());
  }
  return command.handler(command, *args);
}

}  // namespace

void addDefaultCommands(Command& root) {
  // The commands are added only to a root with subcommands, and the help check keeps repeated
  // calls from adding them twice.
  if (root.commands().empty() || root.findCommand("help")) return;
  root.add(makeHelpCommand(root));
  root.add(makeCompletionCommand(root));
}

base::Expected<void> execute(Command& root, const std::vector<std::string>& words) {
  addDefaultCommands(root);
  if (!words.empty() && words.front() == completionRequest) {
    answerCompletionRequest(root, std::vector<std::string>(words.begin() + 1, words.end()));
    return {};
  }
  Found found = walk(root, words);
  if (found.unknown) {
    std::string message = "unknown command " + base::quote(*found.unknown) + " for " + base::quote(root.path()) +
                          suggestionText(root, *found.unknown);
    base::printError("Error: " + message + "\nRun '" + root.path() + " --help' for usage.\n");
    return base::fail(message);
  }
  auto result = run(*found.command, found.words);
  if (!result) base::printError("Error: " + base::visibleLines(result.error().message()) + "\n");
  return result;
}

}  // namespace tolvik::cli
