// Feeds arbitrary bytes, as an open file, to the os-release key=value reader
// and checks the shape of every pair it keeps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "osdetect/keyvalue.h"

namespace {

bool isQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = fmemopen(bytes.data(), size, "r");
  if (!file) return 0;
  const tolvik::osdetect::KeyValues pairs = tolvik::osdetect::parseKeyValueFile(file);
  std::fclose(file);
  for (const auto& [key, value] : pairs) {
    // The key stands before the first "=", trimmed, on a line that is no comment.
    if (key.find('=') != std::string::npos || key.find('\n') != std::string::npos) __builtin_trap();
    if (tolvik::base::trimSpace(key) != key || (!key.empty() && key.front() == '#')) __builtin_trap();
    if (!value.empty() && (isQuote(value.front()) || isQuote(value.back()))) __builtin_trap();
    if (value.find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
