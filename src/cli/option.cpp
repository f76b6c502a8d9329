/*
 * Parses and stores option values. set writes either the raw text (for text options) or a
 * normalized "true"/"false" (for switches) into value and the bound target, then marks the option
 * changed; reset undoes all three. parseSwitchValue is the shared test of accepted switch
 * spellings.
 */
#include "cli/option.h"

#include <array>

#include "base/quote.h"

namespace tolvik::cli {

// Matching is exact and case-sensitive, so "tRUE" or "yes" yield nullopt.
std::optional<bool> parseSwitchValue(std::string_view text) {
  static constexpr std::array<std::string_view, 6> on = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> off = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto form : on) {
    if (text == form) return true;
  }
  for (auto form : off) {
    if (text == form) return false;
  }
  return std::nullopt;
}

base::Expected<void> Option::set(std::string_view text) {
  if (!isSwitch) {
    value = std::string(text);
    if (textTarget) *textTarget = value;
    changed = true;
    return {};
  }
  auto parsed = parseSwitchValue(text);
  // On a rejected switch text, value, target and changed stay as they were.
  if (!parsed) {
    return base::fail("invalid argument " + base::quote(text) + " for " + base::quote(displayName()) +
                      " flag: not a switch value (use true or false)");
  }
  // Any accepted spelling is normalized, so "T" is stored as "true" and isOn needs to compare
  // against only one form.
  value = *parsed ? "true" : "false";
  if (switchTarget) *switchTarget = *parsed;
  changed = true;
  return {};
}

void Option::reset() {
  // A switch returns to false whatever defaultValue holds.
  value = isSwitch ? "false" : defaultValue;
  if (textTarget) *textTarget = value;
  if (switchTarget) *switchTarget = false;
  changed = false;
}

std::string Option::displayName() const {
  if (shorthand == 0) return "--" + name;
  return std::string("-") + shorthand + ", --" + name;
}

}  // namespace tolvik::cli
