/*
 * Handles paths by their text alone; only absPath touches the system, to read the working
 * directory. cleanPath, and joinPath through it, check isClean first so that an already clean path
 * is returned without being rebuilt.
 */
#include "base/path.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace tolvik::base {

namespace {

// No empty, "." or ".." element and no "/" at the end (but for the root
// itself): cleaning would give the path back as it is.
bool isClean(std::string_view path) {
  // An empty path is not clean, as cleaning turns it into ".".
  if (path.empty() || (path.size() > 1 && path.back() == '/')) return false;
  std::size_t start = path.front() == '/' ? 1 : 0;
  while (start < path.size()) {
    // With no further "/", find gives npos, and min caps it at the end of the path.
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  if (isClean(path)) return std::string(path);
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The `<=` visits the element after the last "/"; an empty one there is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    // A ".." removes the kept element before it. With none, a relative path keeps it, so
    // "a/../../b" becomes "../b", while a rooted path drops it.
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (rooted) continue;  // "/.." is the root itself
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += kept[i];
  }
  // "a/.." leaves nothing and gives "."; a rooted path gives at least "/".
  return out.empty() ? "." : out;
}

std::string parentDir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return cleanPath(b);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a).append(1, '/').append(b);
  if (isClean(joined)) return joined;  // the usual case, without a second copy
  return cleanPath(joined);
}

bool isBelow(std::string_view path, std::string_view dir) {
  // For "/a/b/c" under "/a/b", the size is 6 > 5 and path[4] is "/". For "/a/bc", that byte is
  // "c".
  return path.size() > dir.size() + 1 && path.starts_with(dir) && path[dir.size()] == '/';
}

Expected<std::string> absPath(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too short, so the size doubles until the
  // directory fits.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return fail(errnoError("getcwd", errno));
    buffer.resize(buffer.size() * 2);
  }
  return joinPath(buffer.data(), path);
}

}  // namespace tolvik::base
