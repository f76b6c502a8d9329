/*
 * Builds the completion command, with one subcommand per shell in the table below. Each
 * subcommand's help says how to load the script, and its handler prints the script from
 * completionScript. The completion command itself has no handler, so running it alone prints its
 * help.
 */
#include "cli/completion_command.h"

#include <array>

#include "base/style.h"
#include "cli/scripts.h"

namespace tolvik::cli {

namespace {

// Both texts hold {{PROG}}, which withProgram replaces with the program name when the help is
// built.
struct Shell {
  std::string_view name;
  std::string_view loadNow;     // how to load the script into the running shell
  std::string_view loadAlways;  // how to load it into every new shell
};

constexpr std::array<Shell, 4> shells = {{
    {"bash", "  source <({{PROG}} completion bash)",
     "save it as share/bash-completion/completions/{{PROG}} under your install\n"
     "prefix (make install does this) or source it from ~/.bashrc. It uses the\n"
     "bash-completion package when that is loaded and works without it."},
    {"zsh", "  source <({{PROG}} completion zsh)",
     "save it as _{{PROG}} in a directory of $fpath (make install uses\n"
     "share/zsh/site-functions) and make sure ~/.zshrc runs compinit."},
    {"fish", "  {{PROG}} completion fish | source",
     "save it as ~/.config/fish/completions/{{PROG}}.fish (make install uses\n"
     "share/fish/vendor_completions.d)."},
    {"powershell", "  {{PROG}} completion powershell | Out-String | Invoke-Expression",
     "add that line to your PowerShell profile."},
}};

std::string withProgram(std::string_view text, std::string_view program) {
  return replaceAll(std::string(text), "{{PROG}}", program);
}

std::unique_ptr<Command> makeShellCommand(const Shell& shell, std::string_view program) {
  std::string name(shell.name);
  std::string longHelp = "Print the completion script of " + std::string(program) + " for " + name +
                         ".\n\nLoad it into the running shell with:\n\n" + withProgram(shell.loadNow, program) +
                         "\n\nTo load it into every new shell,\n" + withProgram(shell.loadAlways, program) + "\n";
  // The lambda keeps its own copies of name and program, since the string_view passed in need not
  // outlive the command.
  auto print = [name, program = std::string(program)](Command& self, const std::vector<std::string>&) {
    // The switch is declared below on this same command, so value_or(false) only covers a lookup
    // failure that this setup does not produce.
    bool descriptions = !self.boolFlag("no-descriptions").value_or(false);
    base::print(completionScript(name, program, descriptions));
    return base::Expected<void>{};
  };
  auto command = std::make_unique<Command>(name, "Generate the autocompletion script for " + name, longHelp, print);
  command->argRule = noArgs();
  command->addSwitch("no-descriptions", 0, "disable completion descriptions");
  return command;
}

}  // namespace

std::unique_ptr<Command> makeCompletionCommand(const Command& root) {
  std::string program(root.name());
  auto completion = std::make_unique<Command>(
      "completion", "Generate the autocompletion script for the specified shell",
      "Print a script that lets your shell complete the commands, options and values of " + program +
          ".\nEach shell has its own subcommand; its help says how to load the script.\n");
  // The shell subcommands are added in table order: bash, zsh, fish, powershell.
  for (const Shell& shell : shells) completion->add(makeShellCommand(shell, program));
  return completion;
}

}  // namespace tolvik::cli
