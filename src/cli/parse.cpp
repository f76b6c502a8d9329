/*
 * Splits words into option settings and plain words for one command. parseWords moves a shared
 * Cursor over the words. A word starting with "--" goes to parseLong, and any other word of at
 * least two characters starting with "-" goes to parseShortGroup; both may consume the following
 * word as a value through the cursor. The two entry points differ only in their error callback:
 * parseOptions stops at the first failure and returns it, while parseOptionsLeniently skips the
 * failing word. Options set before a failure keep their values.
 */
#include "cli/parse.h"

#include "base/quote.h"
#include "base/utf8.h"

namespace tolvik::cli {

namespace {

// One pass over the words; `next` is the index of the word after the one
// being parsed and moves on when an option takes that word as its value.
struct Cursor {
  Command& command;
  const std::vector<std::string>& words;
  std::size_t next = 0;

  // Returns the word at next and advances past it; nullptr at the end ends the loop in parseWords
  // and makes a value-taking option fail.
  const std::string* takeNext() { return next < words.size() ? &words[next++] : nullptr; }
};

// "--name", "--name=value", "--name value".
base::Expected<void> parseLong(Cursor& cursor, const std::string& word) {
  // Only words of three or more characters starting with "--" get here, since a bare "--" is
  // handled first, so body is never empty.
  std::string_view body = std::string_view(word).substr(2);
  // Rejects "---x" and "--=x".
  if (body.front() == '-' || body.front() == '=') return base::fail("bad flag syntax: " + word);
  std::size_t equals = body.find('=');
  std::string_view name = body.substr(0, equals);
  Option* option = cursor.command.findOption(name);
  if (!option) return base::fail("unknown flag: --" + std::string(name));
  // An inline value is passed even to a switch, where it must be an accepted switch spelling, so
  // "--verbose=no" fails.
  if (equals != std::string_view::npos) return option->set(body.substr(equals + 1));
  // A switch written without "=" is set to true and never consumes the next word.
  if (option->isSwitch) return option->set("true");
  // The next word becomes the value even if it starts with "-", as in "--os -x".
  if (const std::string* value = cursor.takeNext()) return option->set(*value);
  return base::fail("flag needs an argument: " + word);
}

// "-v", "-vp DIR", "-pDIR", "-p=DIR", "-v=false".
base::Expected<void> parseShortGroup(Cursor& cursor, const std::string& word) {
  std::string_view letters = std::string_view(word).substr(1);
  for (std::size_t pos = 0; pos < letters.size();) {
    // Letters are decoded as runes, so a multi-byte shorthand is matched by its code point.
    const base::Rune letter = base::decodeRune(letters, pos);
    Option* option = cursor.command.findShorthand(letter.value);
    if (!option) {
      return base::fail("unknown shorthand flag: " + base::quoteChar(letter.value) + " in -" +
                        std::string(letters.substr(pos)));
    }
    std::string_view rest = letters.substr(pos + letter.size);
    // An "=" right after a letter ends the group: "-p=DIR" sets p to "DIR", and "-v=false" turns v
    // off.
    if (rest.starts_with('=')) return option->set(rest.substr(1));
    // Switch letters set one after another, so "-vx" sets both v and x.
    if (option->isSwitch) {
      if (auto set = option->set("true"); !set) return std::unexpected(set.error());
      pos += letter.size;
      continue;
    }
    // In "-vpDIR", v is set to true, then p takes "DIR" as its value.
    if (!rest.empty()) return option->set(rest);
    // A value option as the last letter, as in "-vp DIR", takes the next word.
    if (const std::string* value = cursor.takeNext()) return option->set(*value);
    return base::fail("flag needs an argument: " + base::quoteChar(letter.value) + " in -" +
                      std::string(letters.substr(pos)));
  }
  return {};
}

// Parses every word; `onError` decides whether a failure ends the parse.
template <class OnError>
std::vector<std::string> parseWords(Command& command, const std::vector<std::string>& words, OnError onError) {
  std::vector<std::string> plain;
  Cursor cursor{.command = command, .words = words};
  while (const std::string* word = cursor.takeNext()) {
    // A word shorter than two characters, such as "-" or the empty word, and any word not starting
    // with "-" are plain.
    if (word->size() < 2 || word->front() != '-') {
      plain.push_back(*word);
      continue;
    }
    if (*word == "--") {
      // Every word after "--" is kept as plain and in order; the "--" itself is dropped.
      plain.insert(plain.end(), words.begin() + std::ptrdiff_t(cursor.next), words.end());
      break;
    }
    auto parsed = (*word)[1] == '-' ? parseLong(cursor, *word) : parseShortGroup(cursor, *word);
    // The callback sees each failure; returning false ends the whole parse.
    if (!parsed && !onError(parsed.error())) break;
  }
  return plain;
}

}  // namespace

base::Expected<std::vector<std::string>> parseOptions(Command& command, const std::vector<std::string>& words) {
  std::optional<base::Error> failure;
  auto plain = parseWords(command, words, [&](const base::Error& error) {
    failure = error;
    return false;
  });
  if (failure) return base::fail(*failure);
  return plain;
}

std::vector<std::string> parseOptionsLeniently(Command& command, const std::vector<std::string>& words) {
  return parseWords(command, words, [](const base::Error&) { return true; });
}

}  // namespace tolvik::cli
