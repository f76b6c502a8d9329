#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decoding and encoding single code points, shared by the text helpers.
namespace tolvik::base {

// One decoded unit of a UTF-8 text: a valid code point, or one byte that does
// not start a valid sequence (then `value` is that byte and `valid` is false).
struct Rune {
  char32_t value = 0;
  std::size_t size = 1;
  bool valid = false;
};

Rune decodeRune(std::string_view text, std::size_t pos);
void appendRune(std::string& out, char32_t codePoint);

// Calls `onRune` for each unit of `text`, in order.
template <class F>
void forEachRune(std::string_view text, F&& onRune) {
  for (std::size_t pos = 0; pos < text.size();) {
    Rune rune = decodeRune(text, pos);
    onRune(rune, pos);
    pos += rune.size;
  }
}

}  // namespace tolvik::base
