/*
 * Decodes and encodes single code points through utf8proc, so the text helpers can step through
 * UTF-8 by each unit's byte size.
 */
#include "base/utf8.h"

#include <utf8proc.h>

namespace tolvik::base {

Rune decodeRune(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  utf8proc_int32_t codePoint = 0;
  utf8proc_ssize_t size = utf8proc_iterate(bytes, utf8proc_ssize_t(text.size() - pos), &codePoint);
  // An invalid or cut-off sequence yields its first byte alone, with size 1 and not valid, so a
  // walk by size always moves forward.
  if (size <= 0) return Rune{static_cast<unsigned char>(text[pos]), 1, false};
  return Rune{char32_t(codePoint), std::size_t(size), true};
}

void appendRune(std::string& out, char32_t codePoint) {
  utf8proc_uint8_t buffer[4];
  utf8proc_ssize_t size = utf8proc_encode_char(utf8proc_int32_t(codePoint), buffer);
  out.append(reinterpret_cast<const char*>(buffer), std::size_t(size));
}

}  // namespace tolvik::base
