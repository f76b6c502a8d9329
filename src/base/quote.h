#pragma once

#include <string>
#include <string_view>
#include <vector>

// The quoted forms of texts used in messages ("%q", "%#q"). Invalid UTF-8
// bytes are kept as escapes of one byte each.
namespace tolvik::base {

// "%q": double-quoted, backslash before " and \, escapes for non-printables.
std::string quote(std::string_view text);
// "%q" of a single character: single-quoted.
std::string quoteChar(char32_t codePoint);
// "%#q" of a list: [`a` `b`], an item with a back quote or a non-printable as quote() prints it.
std::string quoteListBackquoted(const std::vector<std::string>& items);

}  // namespace tolvik::base
