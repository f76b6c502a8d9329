/*
 * Finds the command the words name. walkFrom repeatedly asks firstPlainWord for the first plain
 * word, which skips option words and, per takesNextWord, their value words. A plain word that
 * names a subcommand is removed and the walk descends into it; otherwise the walk stops. Only a
 * miss at the root is recorded as unknown. One template serves both the mutable and the read-only
 * walk.
 */
#include "cli/walk.h"

#include "base/utf8.h"

namespace tolvik::cli {

namespace {

// "-" and one letter: one code point, however many bytes it takes.
bool isSingleShorthand(std::string_view word) {
  // The rune decoded at index 1 must reach the end of the word, so "-v" qualifies but "-vp" does
  // not.
  return word.size() >= 2 && word[0] == '-' && 1 + base::decodeRune(word, 1).size == word.size();
}

// Index of the first plain word, skipping options and their value words.
std::optional<std::size_t> firstPlainWord(const Command& command, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") return std::nullopt;
    if (word.starts_with("-")) {
      // Skipping the value word keeps "-p list" from reading "list" as a command name.
      if (takesNextWord(command, word)) ++i;
      continue;
    }
    return i;  // an empty word is a plain word too
  }
  return std::nullopt;
}

}  // namespace

bool takesNextWord(const Command& command, const std::string& word) {
  // An "=" anywhere means the value is inline.
  if (word.find('=') != std::string::npos) return false;
  const Option* option = nullptr;
  if (word.starts_with("--")) {
    option = command.findOption(std::string_view(word).substr(2));
  } else if (isSingleShorthand(word)) {
    option = command.findShorthand(base::decodeRune(word, 1).value);
  } else {
    return false;
  }
  // An unknown option (null) counts as taking the next word.
  return !(option && option->isSwitch);
}

namespace {

template <class C>
FoundIn<C> walkFrom(C& root, const std::vector<std::string>& words) {
  FoundIn<C> found;
  found.command = &root;
  found.words = words;
  while (auto index = firstPlainWord(*found.command, found.words)) {
    const std::string& word = found.words[*index];
    C* next = found.command->findCommand(word);
    if (!next) {
      // A miss below the root leaves unknown empty, and the word stays in words as an argument of
      // the command reached.
      if (!found.command->parent()) found.unknown = word;
      break;
    }
    // Removing each name walked through leaves only options and arguments; with -p taking a value,
    // ["-p","DIR","install","x"] ends on install with ["-p","DIR","x"].
    found.words.erase(found.words.begin() + std::ptrdiff_t(*index));
    found.command = next;
  }
  return found;
}

}  // namespace

Found walk(Command& root, const std::vector<std::string>& words) { return walkFrom(root, words); }

FoundIn<const Command> walk(const Command& root, const std::vector<std::string>& words) {
  return walkFrom(root, words);
}

}  // namespace tolvik::cli
