#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text helpers. Invalid bytes are kept as they are and count as one
// code point each.
namespace tolvik::base {

// Unicode simple lower/upper-case mapping, code point by code point.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Equality under Unicode simple case folding.
bool equalFold(std::string_view a, std::string_view b);

bool isSpace(char32_t codePoint);  // Unicode white space
std::string_view trimSpace(std::string_view text);
// Splits at runs of Unicode white space; no empty words.
std::vector<std::string> fields(std::string_view text);

std::size_t codePointCount(std::string_view text);
// Pads on the right with spaces up to `width` code points; longer text stays whole.
std::string padRight(std::string_view text, std::size_t width);
// A rule of `width` box-drawing lines ("─"), the line under tables and above the summary.
std::string rule(std::size_t width);

// The end of `text`: its last `maxLines` lines, cut further to its last
// `maxBytes` bytes, starting on a whole UTF-8 character.
std::string lastLines(std::string_view text, std::size_t maxLines, std::size_t maxBytes);

// "%v" of a list: [a b].
std::string formatList(const std::vector<std::string>& items);

}  // namespace tolvik::base
