/*
 * Builds the JSON pieces of the machine-readable outputs. jsonString walks the text rune by rune,
 * escaping as it goes; jsonOptionalString and jsonList wrap it.
 */
#include "base/json.h"

#include <cstdio>

#include "base/utf8.h"

namespace tolvik::base {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  forEachRune(text, [&](const Rune& rune, std::size_t pos) {
    if (!rune.valid) {
      out += "\\ufffd";
      return;
    }
    switch (rune.value) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (rune.value < 0x20 || rune.value == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(rune.value));
      out += escaped;
      return;
    }
    // `pos` is the rune's byte offset, so valid sequences are copied byte for byte.
    out.append(text.substr(pos, rune.size));
  });
  return out + "\"";
}

std::string jsonOptionalString(std::string_view text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + jsonString(items[i]);
  return out + "]";
}

}  // namespace tolvik::base
