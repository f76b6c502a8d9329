// Finding and reading the os-release file.
#include "osdetect/osrelease.h"

#include "base/fs.h"

namespace tolvik::osdetect {

std::vector<std::string> defaultOSReleasePaths() { return {"/etc/os-release", "/usr/lib/os-release"}; }

// The first file that opens is the one used, even when it holds nothing useful.
base::Expected<KeyValues> parseOSRelease(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    auto file = base::openRegularFile(path);
    if (!file) continue;
    KeyValues pairs = parseKeyValueFile(*file);
    std::fclose(*file);
    return pairs;
  }
  return base::fail("找不到 os-release 文件");
}

}  // namespace tolvik::osdetect
