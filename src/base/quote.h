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

// A text from outside (a packages root, a script's output) as it may reach the
// terminal: every control character written visibly, so that no escape
// sequence, carriage return or line break in it can move the cursor, restyle
// or draw lines the tool did not print. C0 and DEL become \x1b, \r, \n, \t
// or \xNN, C1 characters \u0080 to \u009f, bytes that are not UTF-8 \xNN.
// Everything else, backslashes included, stays as it is, so a text without
// control characters is returned unchanged.
std::string visible(std::string_view text);
// visible(text) == text, found without building the visible form.
bool shownAsIs(std::string_view text);
// As visible, but line breaks and tabs stay: for a message laid out by the
// tool itself (a hint on a line of its own, a tab-indented suggestion), whose
// texts from outside were made visible where they were put in.
std::string visibleLines(std::string_view text);

}  // namespace tolvik::base
