#include "cli/help_command.h"

#include "base/quote.h"
#include "base/style.h"
#include "cli/complete.h"
#include "cli/help.h"
#include "cli/walk.h"

namespace tolvik::cli {

namespace {

// Prints the help text of the command the words name, from the root; an
// unknown first word gets a notice and the root's usage on standard error.
base::Expected<void> runHelp(Command& self, const std::vector<std::string>& words) {
  const Command& root = self.root();
  auto found = walk(root, words);
  if (found.unknown) {
    base::printError("Unknown help topic " + base::quoteListBackquoted(words) + "\n" + usageText(root, false));
    return {};
  }
  base::print(helpText(*found.command));
  return {};
}

// Help topics: the subcommands of the command the typed words reach.
Candidates completeTopics(const Command& self, const std::vector<std::string>& words, std::string_view) {
  auto found = walk(self.root(), words);
  if (found.unknown || found.command->commands().empty()) return {};
  return subcommandCandidates(*found.command);
}

}  // namespace

std::unique_ptr<Command> makeHelpCommand(const Command& root) {
  std::string longHelp = "Help provides help for any command in the application.\nSimply type " +
                         std::string(root.name()) + " help [path to command] for full details.";
  auto help = std::make_unique<Command>("help [command]", "Help about any command", longHelp, runHelp);
  help->argCompleter = completeTopics;
  return help;
}

}  // namespace tolvik::cli
