/*
 * Builds a tree of commands, each owning its subcommands and two option lists, and answers lookups
 * over that tree. Local options stay with their command, while shared ones are also found from
 * every command below. Option lookups walk the command's own shared list, then its own local list,
 * then each ancestor's shared list, nearest first, and the first match wins. The argument rules at
 * the end are closures that check the plain words left after parsing.
 */
#include "cli/command.h"

#include "base/quote.h"

namespace tolvik::cli {

Command::Command(std::string use, std::string shortHelp, std::string longHelp, Handler handler)
    : use(std::move(use)), shortHelp(std::move(shortHelp)), longHelp(std::move(longHelp)), handler(std::move(handler)) {
  // Each command gets its own local --help (-h) here, first in its local list. Being local, it is
  // never inherited, and run in execute.cpp checks it before anything else.
  addSwitch("help", 'h', "help for " + std::string(name()));
}

Command& Command::add(std::unique_ptr<Command> child) {
  // The parent pointer is what path, root and inherited option lookups climb. commands_ takes
  // ownership of the child.
  child->parent_ = this;
  commands_.push_back(std::move(child));
  return *commands_.back();
}

namespace {

Option textOption(std::string name, char shorthand, std::string defaultValue, std::string help, std::string* target) {
  Option option;
  option.name = std::move(name);
  option.shorthand = shorthand;
  option.defaultValue = std::move(defaultValue);
  option.help = std::move(help);
  option.textTarget = target;
  return option;
}

Option switchOption(std::string name, char shorthand, std::string help, bool* target) {
  Option option;
  option.name = std::move(name);
  option.shorthand = shorthand;
  option.isSwitch = true;
  option.help = std::move(help);
  option.switchTarget = target;
  return option;
}

}  // namespace

Option& Command::declare(std::deque<Option>& list, Option option) {
  // A deque keeps existing elements in place on push_back, so the returned Option& and the
  // pointers gathered by optionsOf stay valid when more options are declared later.
  list.push_back(std::move(option));
  Option& stored = list.back();
  stored.reset();
  return stored;
}

Option& Command::addText(std::string name, char shorthand, std::string defaultValue, std::string help,
                         std::string* target) {
  return declare(local_, textOption(std::move(name), shorthand, std::move(defaultValue), std::move(help), target));
}

Option& Command::addSwitch(std::string name, char shorthand, std::string help, bool* target) {
  return declare(local_, switchOption(std::move(name), shorthand, std::move(help), target));
}

Option& Command::addSharedText(std::string name, char shorthand, std::string defaultValue, std::string help,
                               std::string* target) {
  return declare(shared_, textOption(std::move(name), shorthand, std::move(defaultValue), std::move(help), target));
}

Option& Command::addSharedSwitch(std::string name, char shorthand, std::string help, bool* target) {
  return declare(shared_, switchOption(std::move(name), shorthand, std::move(help), target));
}

void Command::setVersion(std::string text, std::string help) {
  version_ = std::move(text);
  // It is declared local and with no shorthand, so the commands below do not see --version.
  addSwitch("version", 0, std::move(help));
}

std::string_view Command::name() const {
  // "install [name...]" gives "install". With no space, find returns npos and the whole of use is
  // the name.
  std::string_view text = use;
  return text.substr(0, text.find(' '));
}

std::string Command::path() const {
  if (!parent_) return std::string(name());
  return parent_->path() + " " + std::string(name());
}

const Command& Command::root() const { return parent_ ? parent_->root() : *this; }

namespace {

// The child command named `wanted`, or null; `Child` keeps the constness of the caller.
template <class Child>
Child* childNamed(const std::vector<std::unique_ptr<Command>>& children, std::string_view wanted) {
  for (const auto& child : children) {
    if (child->name() == wanted) return child.get();
  }
  return nullptr;
}

// The first option that `matches`, or null.
template <class Options, class Match>
typename Options::value_type firstOption(const Options& options, Match matches) {
  for (auto* option : options) {
    if (matches(*option)) return option;
  }
  return nullptr;
}

auto namedOption(std::string_view wanted) {
  return [wanted](const Option& option) { return option.name == wanted; };
}

auto shorthandOption(char32_t wanted) {
  return [wanted](const Option& option) {
    // The char is widened through unsigned char, so a byte above 127 compares as 128 to 255 rather
    // than as a negative value. A shorthand of 0 means none and never matches.
    return option.shorthand != 0 && char32_t(static_cast<unsigned char>(option.shorthand)) == wanted;
  };
}

}  // namespace

const Command* Command::findCommand(std::string_view wanted) const {
  return childNamed<const Command>(commands_, wanted);
}
Command* Command::findCommand(std::string_view wanted) { return childNamed<Command>(commands_, wanted); }

template <class Self>
auto Command::optionsOf(Self& self, bool own, bool inherited) {
  // Taking the address picks Option* for a Command and const Option* for a const one, so one body
  // serves both the const and non-const lookups.
  std::vector<decltype(&self.local_.front())> options;
  if (own) {
    for (auto& option : self.shared_) options.push_back(&option);
    for (auto& option : self.local_) options.push_back(&option);
  }
  if (inherited) {
    // Only each ancestor's shared list is added, never its local one. The nearest parent comes
    // first, so when one name is declared at several levels the closest declaration wins in
    // findOption and findShorthand.
    for (Self* above = self.parent_; above; above = above->parent_) {
      for (auto& option : above->shared_) options.push_back(&option);
    }
  }
  return options;
}

std::vector<const Option*> Command::ownOptions() const { return optionsOf(*this, true, false); }
std::vector<const Option*> Command::sharedOptions() const {
  std::vector<const Option*> options;
  for (const auto& option : shared_) options.push_back(&option);
  return options;
}
std::vector<const Option*> Command::inheritedOptions() const { return optionsOf(*this, false, true); }
std::vector<const Option*> Command::allOptions() const { return optionsOf(*this, true, true); }

const Option* Command::findOption(std::string_view wanted) const {
  return firstOption(optionsOf(*this, true, true), namedOption(wanted));
}
Option* Command::findOption(std::string_view wanted) {
  return firstOption(optionsOf(*this, true, true), namedOption(wanted));
}

const Option* Command::findShorthand(char32_t wanted) const {
  return firstOption(optionsOf(*this, true, true), shorthandOption(wanted));
}
Option* Command::findShorthand(char32_t wanted) {
  return firstOption(optionsOf(*this, true, true), shorthandOption(wanted));
}

base::Expected<bool> Command::boolFlag(std::string_view wanted) const {
  const Option* option = findOption(wanted);
  // A text option of that name fails here too, since only switches have an on state.
  if (!option || !option->isSwitch) return base::fail("flag accessed but not defined: " + std::string(wanted));
  return option->isOn();
}

ArgRule exactArgs(std::size_t count) {
  return [count](const Command&, const std::vector<std::string>& args) -> base::Expected<void> {
    // Example: exactArgs(1) given two words fails with "accepts 1 arg(s), received 2".
    if (args.size() == count) return {};
    return base::fail("accepts " + std::to_string(count) + " arg(s), received " + std::to_string(args.size()));
  };
}

ArgRule minimumArgs(std::size_t count) {
  return [count](const Command&, const std::vector<std::string>& args) -> base::Expected<void> {
    if (args.size() >= count) return {};
    return base::fail("requires at least " + std::to_string(count) + " arg(s), only received " +
                      std::to_string(args.size()));
  };
}

ArgRule noArgs() {
  return [](const Command& command, const std::vector<std::string>& args) -> base::Expected<void> {
    if (args.empty()) return {};
    // The first extra word is reported as if it were a mistyped subcommand, with the full path
    // quoted, such as "tolvik install".
    return base::fail("unknown command " + base::quote(args.front()) + " for " + base::quote(command.path()));
  };
}

}  // namespace tolvik::cli
