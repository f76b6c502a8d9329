/*
 * Quotes a name or path only when it holds a byte below 0x20 or 0x7F, which would break a one-line
 * finding.
 */
#include "check/finding.h"

#include <algorithm>

#include "base/quote.h"

namespace tolvik::check {

std::string label(std::string_view text) {
  const bool plain = std::ranges::none_of(text, [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
  });
  return plain ? std::string(text) : base::quote(text);
}

}  // namespace tolvik::check
