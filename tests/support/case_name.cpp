#include "support/case_name.h"

#include <cctype>
#include <cstdio>

namespace tolvik::test {

namespace {

// The character of several bytes that starts at `text[at]`, spelled
// "U00E9", with `at` moved past it; a byte that starts no character is "x"
// and its value in hex ("xFF").
std::string spellWide(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  char spelled[16];
  if (size == 1 || at + size > text.size()) {
    ++at;
    std::snprintf(spelled, sizeof spelled, "x%02X", lead);
    return spelled;
  }
  unsigned point = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += size;
  std::snprintf(spelled, sizeof spelled, "U%04X", point);
  return spelled;
}

// The body of a word: letters and digits stay, "=" reads "_is_", other
// ASCII marks become "_", a wider character its code point.
std::string spellBody(std::string_view text) {
  std::string name;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      name += spellWide(text, at);
      continue;
    }
    name += std::isalnum(c) ? std::string(1, char(c)) : c == '=' ? "_is_" : "_";
    ++at;
  }
  return name;
}

// A command-line word spelled for a test name: "--all" is "long_all", "-lh"
// is "short_lh", "--" is "dashdash", "-" is "dash" and "" is "empty".
std::string spellWord(std::string_view word) {
  if (word.empty()) return "empty";
  if (word == "-") return "dash";
  if (word == "--") return "dashdash";
  if (word.starts_with("--")) return "long_" + spellBody(word.substr(2));
  if (word.starts_with("-")) return "short_" + spellBody(word.substr(1));
  return spellBody(word);
}

}  // namespace

std::string testNameOf(std::string_view text) {
  std::string name;
  for (unsigned char c : text) {
    if (std::isalnum(c))
      name += char(c);
    else if (!name.ends_with('_'))
      name += '_';
  }
  return name;
}

std::string testNameOf(std::size_t index, const std::vector<std::string>& words) {
  std::string name = std::to_string(index);
  if (words.empty()) return name + "_no_words";
  for (const std::string& word : words) name += "_" + spellWord(word);
  return name;
}

}  // namespace tolvik::test
