#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/option.h"

// A small command-line library: commands, options, parsing, help texts.
// It knows nothing of the program built on it.
namespace tolvik::cli {

class Command;

using Handler = std::function<base::Expected<void>(Command&, const std::vector<std::string>&)>;
// Checks the plain words left for a command before its handler runs.
using ArgRule = std::function<base::Expected<void>(const Command&, const std::vector<std::string>&)>;
// Candidates for the plain word being typed after `args`.
using ArgCompleter =
    std::function<Candidates(const Command&, const std::vector<std::string>& args, std::string_view typed)>;

// Rule: exactly `count` words ("accepts N arg(s), received M").
ArgRule exactArgs(std::size_t count);
// Rule: at least `count` words ("requires at least N arg(s), only received M").
ArgRule minimumArgs(std::size_t count);
// Rule: no words at all ("unknown command WORD for PATH").
ArgRule noArgs();

class Command {
 public:
  // `use`: the name, then what help shows after it ("install [name...]").
  Command(std::string use, std::string shortHelp, std::string longHelp = {}, Handler handler = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;
  std::string shortHelp;
  std::string longHelp;
  Handler handler;
  ArgRule argRule;
  ArgCompleter argCompleter;

  // Attaches `child` as the last subcommand and returns it.
  Command& add(std::unique_ptr<Command> child);

  // Options of this command alone.
  Option& addText(std::string name, char shorthand, std::string defaultValue, std::string help,
                  std::string* target = nullptr);
  Option& addSwitch(std::string name, char shorthand, std::string help, bool* target = nullptr);
  // Options declared here and inherited by every command below.
  Option& addSharedText(std::string name, char shorthand, std::string defaultValue, std::string help,
                        std::string* target = nullptr);
  Option& addSharedSwitch(std::string name, char shorthand, std::string help, bool* target = nullptr);
  // Gives this command a --version switch (its own, not inherited) that
  // prints `text` and a line break instead of running the command.
  void setVersion(std::string text, std::string help);
  const std::string& version() const { return version_; }

  std::string_view name() const;
  // Names from the root down, separated by spaces ("tolvik install").
  std::string path() const;
  Command* parent() const { return parent_; }
  const Command& root() const;
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  const Command* findCommand(std::string_view name) const;
  Command* findCommand(std::string_view name);

  // Own options (local, shared and --help), in declaration order.
  std::vector<const Option*> ownOptions() const;
  // Own options that the commands below inherit.
  std::vector<const Option*> sharedOptions() const;
  // Shared options of the commands above, nearest first.
  std::vector<const Option*> inheritedOptions() const;
  // Own and inherited options.
  std::vector<const Option*> allOptions() const;
  const Option* findOption(std::string_view name) const;
  // The option whose short form is the letter (a code point; short forms are ASCII).
  const Option* findShorthand(char32_t letter) const;
  // The same, to store a parsed value into: parsing changes the options of
  // this command and of the commands above it.
  Option* findOption(std::string_view name);
  Option* findShorthand(char32_t letter);

  // Value of this command's switch `name` (its own or inherited); fails when
  // no such switch exists.
  base::Expected<bool> boolFlag(std::string_view name) const;

 private:
  Option& declare(std::deque<Option>& list, Option option);
  // Own and inherited options of `self` (a Command or a const Command).
  template <class Self>
  static auto optionsOf(Self& self, bool own, bool inherited);

  Command* parent_ = nullptr;
  std::string version_;
  std::vector<std::unique_ptr<Command>> commands_;
  std::deque<Option> local_;
  std::deque<Option> shared_;
};

}  // namespace tolvik::cli
