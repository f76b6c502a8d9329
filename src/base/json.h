#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few JSON forms the machine-readable outputs are made of.
namespace tolvik::base {

// A JSON string: valid UTF-8 passes through, control characters are escaped
// and a byte that starts no valid sequence becomes U+FFFD.
std::string jsonString(std::string_view text);

// A string, or null when the text is empty.
std::string jsonOptionalString(std::string_view text);

std::string jsonBool(bool value);

// A list of strings on one line: ["a", "b"].
std::string jsonList(const std::vector<std::string>& items);

}  // namespace tolvik::base
