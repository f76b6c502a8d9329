/*
 * Builds the unstyled help and usage texts for a command. helpText puts the trimmed description
 * before usageText. usageText assembles its sections from whether the command has a handler and
 * children, and from its own, shared and inherited option lists. commandLines lists the children
 * sorted by name in a padded column, and optionLines lists the visible options sorted by name with
 * their help aligned. Padding counts code points rather than bytes, so non-ASCII names still line
 * up.
 */
#include "cli/help.h"

#include <algorithm>

#include "base/quote.h"
#include "base/text.h"
#include "base/utf8.h"

namespace tolvik::cli {

namespace {

// The name column is at least 11 code points wide and widens to the longest child name; one space
// then separates it from the short help.
constexpr std::size_t minimumNameColumn = 11;
constexpr std::size_t gapAfterOptionColumn = 3;

// Keeps the text up to the end of the last rune that is invalid or not white space, so invalid
// bytes are never cut; empty or all-space text gives "" because end stays 0.
std::string trimTrailingSpace(std::string_view text) {
  std::size_t end = 0;
  base::forEachRune(text, [&](const base::Rune& rune, std::size_t pos) {
    if (!rune.valid || !base::isSpace(rune.value)) end = pos + rune.size;
  });
  return std::string(text.substr(0, end));
}

// Drops the first name().size() bytes of use, so "help [command]" with the name "help" leaves "
// [command]".
std::string_view restOfUse(const Command& command) {
  std::string_view use = command.use;
  return use.substr(command.name().size());
}

std::string commandLines(const Command& command) {
  std::vector<const Command*> children;
  std::size_t width = minimumNameColumn;
  for (const auto& child : command.commands()) {
    children.push_back(child.get());
    width = std::max(width, base::codePointCount(child->name()));
  }
  // Sorting by name makes the listing independent of the order in which children were attached.
  std::ranges::sort(children, {}, &Command::name);
  std::string lines;
  for (const Command* child : children) {
    // With the width at its minimum of 11, a child "help" prints as "  help" padded to 11 columns,
    // then one space, then its short help.
    lines += "\n  " + base::padRight(child->name(), width) + " " + child->shortHelp;
  }
  return lines;
}

std::string leftPart(const Option& option) {
  // Six spaces stand in for "  -x, ", so long names line up whether or not an option has a
  // shorthand.
  std::string left = option.shorthand ? std::string("  -") + option.shorthand + ", " : std::string(6, ' ');
  left += "--" + option.name;
  if (!option.isSwitch) left += " string";
  return left;
}

std::string optionLines(std::vector<const Option*> options) {
  // The list is taken by value, so dropping hidden options and sorting touch only this copy.
  std::erase_if(options, [](const Option* option) { return option->hidden; });
  std::ranges::sort(options, {}, &Option::name);
  std::size_t column = 0;
  // The column is the widest left part plus 3; for "  -p, --packages-dir string" (27 code points)
  // the help starts at column 30.
  for (const Option* option : options) column = std::max(column, base::codePointCount(leftPart(*option)));
  column += gapAfterOptionColumn;
  std::string lines;
  for (const Option* option : options) {
    lines += base::padRight(leftPart(*option), column) + option->help;
    if (!option->isSwitch && !option->defaultValue.empty()) {
      lines += " (default " + base::quote(option->defaultValue) + ")";
    }
    lines += "\n";
  }
  // Trimming drops the final line break and any trailing blanks of the last help text, because
  // usageText adds its own separators.
  return trimTrailingSpace(lines);
}

}  // namespace

std::string usageText(const Command& command, bool withOwnSwitches) {
  const bool hasCommands = !command.commands().empty();
  std::string text = "Usage:";
  if (command.handler) text += "\n  " + command.path() + std::string(restOfUse(command)) + " [flags]";
  if (hasCommands) text += "\n  " + command.path() + " [command]";
  if (hasCommands) text += "\n\nAvailable Commands:" + commandLines(command);

  // Without withOwnSwitches, the options the command hands down are listed in place of its own.
  std::vector<const Option*> own = withOwnSwitches ? command.ownOptions() : command.sharedOptions();
  // The Flags heading appears only when at least one listed option is visible, so a list of only
  // hidden options prints nothing.
  if (std::ranges::any_of(own, [](const Option* option) { return !option->hidden; })) {
    text += "\n\nFlags:\n" + optionLines(own);
  }
  if (auto inherited = command.inheritedOptions(); !inherited.empty()) {
    text += "\n\nGlobal Flags:\n" + optionLines(inherited);
  }
  if (hasCommands) {
    text += "\n\nUse \"" + command.path() + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string helpText(const Command& command) {
  // The long help is preferred. When both helps are empty, only the usage text is returned, with
  // no blank line before it.
  std::string description = trimTrailingSpace(command.longHelp.empty() ? command.shortHelp : command.longHelp);
  if (description.empty()) return usageText(command);
  return description + "\n\n" + usageText(command);
}

}  // namespace tolvik::cli
