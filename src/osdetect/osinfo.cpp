// Choosing the OS directory that belongs to a system.
#include "osdetect/osinfo.h"

#include "base/text.h"

namespace tolvik::osdetect {

namespace {

// The first candidate equal to `key` ignoring case, as written; nullptr if none.
const std::string* findFold(const std::vector<std::string>& candidates, std::string_view key) {
  for (const std::string& candidate : candidates) {
    if (base::equalFold(candidate, key)) return &candidate;
  }
  return nullptr;
}

}  // namespace

// A match on ID beats any match on a related name; among related names the
// earlier one wins whatever the candidates' order.
std::string OSInfo::MatchesID(const std::vector<std::string>& candidates) const {
  if (const std::string* hit = findFold(candidates, ID)) return *hit;
  for (const std::string& like : IDLike) {
    if (const std::string* hit = findFold(candidates, like)) return *hit;
  }
  return {};
}

}  // namespace tolvik::osdetect
