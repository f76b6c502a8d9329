#include "base/lookpath.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path.h"

namespace tolvik::base {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<std::string> lookPath(std::string_view name) {
  // A name with a "/" is a path of its own, not searched for.
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (isExecutableFile(path)) return path;
    return std::nullopt;
  }
  const char* pathVar = std::getenv("PATH");
  if (name.empty() || pathVar == nullptr || *pathVar == '\0') return std::nullopt;
  std::string_view entries = pathVar;
  for (;;) {
    std::size_t colon = entries.find(':');
    std::string_view dir = entries.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate = joinPath(dir, name);
    if (isExecutableFile(candidate)) {
      // A program found through a relative entry would depend on the current
      // directory, so it does not count.
      if (!dir.starts_with('/')) return std::nullopt;
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    entries.remove_prefix(colon + 1);
  }
}

}  // namespace tolvik::base
