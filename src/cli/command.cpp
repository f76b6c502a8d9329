#include "cli/command.h"

#include <algorithm>

#include "base/text.h"

namespace tolvik::cli {

Command::Command(std::string use, std::string shortHelp, std::string longHelp, Handler handler)
    : use(std::move(use)),
      shortHelp(std::move(shortHelp)),
      longHelp(std::move(longHelp)),
      handler(std::move(handler)) {
  addSwitch("help", 'h', "help for " + std::string(name()));
}

Command& Command::add(std::unique_ptr<Command> child) {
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
  addSwitch("version", 0, std::move(help));
}

std::string_view Command::name() const {
  std::string_view text = use;
  return text.substr(0, text.find(' '));
}

std::string Command::path() const {
  if (!parent_) return std::string(name());
  return parent_->path() + " " + std::string(name());
}

const Command& Command::root() const { return parent_ ? parent_->root() : *this; }

Command* Command::findCommand(std::string_view wanted) const {
  for (const auto& child : commands_) {
    if (child->name() == wanted) return child.get();
  }
  return nullptr;
}

std::vector<Option*> Command::ownOptions() const {
  std::vector<Option*> options;
  for (auto& option : shared_) options.push_back(&option);
  for (auto& option : local_) options.push_back(&option);
  return options;
}

std::vector<Option*> Command::sharedOptions() const {
  std::vector<Option*> options;
  for (auto& option : shared_) options.push_back(&option);
  return options;
}

std::vector<Option*> Command::inheritedOptions() const {
  std::vector<Option*> options;
  for (const Command* above = parent_; above; above = above->parent_) {
    for (auto& option : above->shared_) options.push_back(&option);
  }
  return options;
}

std::vector<Option*> Command::allOptions() const {
  std::vector<Option*> options = ownOptions();
  std::ranges::copy(inheritedOptions(), std::back_inserter(options));
  return options;
}

Option* Command::findOption(std::string_view wanted) const {
  for (Option* option : allOptions()) {
    if (option->name == wanted) return option;
  }
  return nullptr;
}

Option* Command::findShorthand(char32_t wanted) const {
  for (Option* option : allOptions()) {
    if (option->shorthand != 0 && char32_t(static_cast<unsigned char>(option->shorthand)) == wanted) return option;
  }
  return nullptr;
}

base::Expected<bool> Command::boolFlag(std::string_view wanted) const {
  const Option* option = findOption(wanted);
  if (!option || !option->isSwitch) return base::fail("flag accessed but not defined: " + std::string(wanted));
  return option->isOn();
}

ArgRule exactArgs(std::size_t count) {
  return [count](const Command&, const std::vector<std::string>& args) -> base::Expected<void> {
    if (args.size() == count) return {};
    return base::fail("accepts " + std::to_string(count) + " arg(s), received " + std::to_string(args.size()));
  };
}

ArgRule noArgs() {
  return [](const Command& command, const std::vector<std::string>& args) -> base::Expected<void> {
    if (args.empty()) return {};
    return base::fail("unknown command " + base::quote(args.front()) + " for " + base::quote(command.path()));
  };
}

}  // namespace tolvik::cli
