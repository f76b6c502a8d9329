// Reading os-release style key=value files.
#include "osdetect/keyvalue.h"

#include "base/fs.h"
#include "base/text.h"

namespace tolvik::osdetect {

namespace {

// Quote characters at either end go, in any mix and number; those inside stay.
std::string_view stripQuotes(std::string_view value) {
  constexpr std::string_view quotes = "\"'";
  const auto first = value.find_first_not_of(quotes);
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(quotes) - first + 1);
}

void addPair(KeyValues& pairs, std::string_view rawLine) {
  const std::string_view line = base::trimSpace(rawLine);
  if (line.empty() || line.front() == '#') return;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string key(base::trimSpace(line.substr(0, equals)));
  pairs[std::move(key)] = std::string(stripQuotes(base::trimSpace(line.substr(equals + 1))));
}

}  // namespace

KeyValues parseKeyValueFile(std::FILE* file) {
  KeyValues pairs;
  base::forEachLine(file, [&pairs](std::string_view line) { addPair(pairs, line); });
  return pairs;
}

}  // namespace tolvik::osdetect
