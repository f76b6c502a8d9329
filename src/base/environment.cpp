#include "base/environment.h"

#include <unordered_set>

extern char** environ;

namespace tolvik::base {

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

std::vector<std::string> dedupEnvironment(const std::vector<std::string>& env) {
  // Walk from the end so that the last occurrence of a name is the one kept.
  std::unordered_set<std::string_view> seen;
  std::vector<bool> keep(env.size(), false);
  for (std::size_t i = env.size(); i-- > 0;) {
    std::string_view entry = env[i];
    keep[i] = seen.insert(entry.substr(0, entry.find('='))).second;
  }
  std::vector<std::string> out;
  out.reserve(seen.size());
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (keep[i]) out.push_back(env[i]);
  }
  return out;
}

}  // namespace tolvik::base
