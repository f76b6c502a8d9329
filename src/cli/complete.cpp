/*
 * Turns the words of a completion request into candidate lines for the shell.
 * answerCompletionRequest splits off the settings and the word being typed. completionCandidates
 * then walks to the command and parses the earlier options leniently. After that it picks one
 * source of candidates: a pending option's value, an attached --name=value, option names,
 * subcommands, or the command's own argument completer. Unless the candidates are directories,
 * they are filtered by the typed prefix before being printed behind a values or dirs header.
 */
#include "cli/complete.h"

#include <algorithm>

#include "base/style.h"
#include "base/text.h"
#include "base/utf8.h"
#include "cli/parse.h"
#include "cli/walk.h"

namespace tolvik::cli {

namespace {

// The option that takes the word being typed as its value: "--name" or a
// group of short forms ending in one, when it is not a switch.
const Option* optionAwaitingValue(const Command& command, const std::string& word) {
  // A word containing '=' already carries its value, and a lone "-" or a plain word is no option.
  if (word.size() < 2 || word.front() != '-' || word.find('=') != std::string::npos) return nullptr;
  if (word.starts_with("--")) {
    const Option* option = command.findOption(std::string_view(word).substr(2));
    return option && !option->isSwitch ? option : nullptr;
  }
  // In a group of short forms, switches may follow one another, but a letter taking a value must
  // come last, since any letters after it would be its value. With switch v and text option o,
  // "-vo" yields o, while "-ov" yields null.
  for (std::size_t pos = 1; pos < word.size();) {
    const base::Rune letter = base::decodeRune(word, pos);
    const Option* option = command.findShorthand(letter.value);
    if (!option) return nullptr;
    pos += letter.size;
    if (!option->isSwitch) return pos == word.size() ? option : nullptr;
  }
  return nullptr;
}

Candidates valueCandidates(const Option& option, std::string_view typed) {
  return option.completer ? option.completer(typed) : Candidates{};
}

// "--name=VALUE": the candidates of the value, each written with "--name=".
Candidates attachedValueCandidates(const Command& command, std::string_view typed) {
  std::size_t equals = typed.find('=');
  // The caller has checked that typed starts with "--" and contains '=', so the name runs from
  // index 2 up to the equals sign.
  const Option* option = command.findOption(typed.substr(2, equals - 2));
  if (!option || option->isSwitch) return {};
  std::string prefix(typed.substr(0, equals + 1));
  Candidates candidates = valueCandidates(*option, typed.substr(equals + 1));
  // The prefix lets each candidate match the whole typed word. For "--root=/tm" the completer is
  // asked about "/tm", and an answer of "/tmp" becomes "--root=/tmp".
  for (auto& candidate : candidates.items) candidate.value.insert(0, prefix);
  return candidates;
}

// Every option of the command not given yet, long and short forms.
Candidates optionCandidates(const Command& command) {
  std::vector<const Option*> options = command.allOptions();
  std::ranges::sort(options, {}, &Option::name);
  Candidates candidates;
  for (const Option* option : options) {
    // Options already set on the line are not offered again.
    if (option->changed) continue;
    candidates.items.push_back({"--" + option->name, option->help});
    if (option->shorthand) candidates.items.push_back({std::string("-") + option->shorthand, option->help});
  }
  return candidates;
}

Candidates plainWordCandidates(const Command& command, const std::vector<std::string>& args, std::string_view typed) {
  // A command with subcommands offers them only for its first plain word, and nothing after that.
  if (!command.commands().empty()) return args.empty() ? subcommandCandidates(command) : Candidates{};
  return command.argCompleter ? command.argCompleter(command, args, typed) : Candidates{};
}

bool startsWith(const Candidate& candidate, std::string_view typed) { return candidate.value.starts_with(typed); }

// A description on one line, without tabs.
std::string oneLine(std::string_view text) {
  std::string line(text);
  std::ranges::replace_if(
      line, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return std::string(base::trimSpace(line));
}

void printCandidates(const Candidates& candidates, bool descriptions) {
  std::string text = candidates.directories ? "dirs\n" : "values\n";
  for (const auto& candidate : candidates.items) {
    // A value with a tab or line break would break the one-candidate-per-line format, so it is
    // dropped. Descriptions are flattened by oneLine instead.
    if (candidate.value.find_first_of("\t\n\r") != std::string::npos) continue;
    text += candidate.value;
    std::string description = oneLine(candidate.description);
    if (descriptions && !description.empty()) text += "\t" + description;
    text += "\n";
  }
  base::print(text);
}

}  // namespace

Candidates subcommandCandidates(const Command& command) {
  Candidates candidates;
  for (const auto& child : command.commands()) {
    candidates.items.push_back({std::string(child->name()), child->shortHelp});
  }
  std::ranges::sort(candidates.items, {}, &Candidate::value);
  return candidates;
}

Candidates completionCandidates(Command& root, const std::vector<std::string>& words, std::string_view typed) {
  Found found = walk(root, words);
  if (found.unknown) return {};
  Command& command = *found.command;
  std::vector<std::string> optionWords = found.words;
  // After a "--" word every later word is plain, so no option names or values are offered.
  const bool afterDashes = std::ranges::find(optionWords, "--") != optionWords.end();
  const Option* pending =
      afterDashes || optionWords.empty() ? nullptr : optionAwaitingValue(command, optionWords.back());
  // The option is kept out of the parse, because its value is the word still being typed.
  if (pending) optionWords.pop_back();
  std::vector<std::string> args = parseOptionsLeniently(command, optionWords);

  if (pending) return valueCandidates(*pending, typed);
  if (!afterDashes && typed.starts_with("--") && typed.find('=') != std::string_view::npos) {
    return attachedValueCandidates(command, typed);
  }
  if (!afterDashes && typed.starts_with("-")) return optionCandidates(command);
  if (afterDashes && !command.commands().empty()) return {};
  return plainWordCandidates(command, args, typed);
}

void answerCompletionRequest(Command& root, const std::vector<std::string>& request) {
  auto word = request.begin();
  const bool descriptions = !(word != request.end() && *word == "--no-descriptions");
  if (!descriptions) ++word;
  if (word != request.end() && *word == "--") ++word;
  std::vector<std::string> words(word, request.end());
  std::string typed = words.empty() ? std::string() : words.back();
  if (!words.empty()) words.pop_back();

  Candidates candidates = completionCandidates(root, words, typed);
  // Directory candidates are printed unfiltered; all others must start with the typed word.
  if (!candidates.directories) {
    std::erase_if(candidates.items, [&](const Candidate& candidate) { return !startsWith(candidate, typed); });
  }
  printCandidates(candidates, descriptions);
}

}  // namespace tolvik::cli
