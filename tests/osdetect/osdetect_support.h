#pragma once

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "base/text.h"
#include "osdetect/osinfo.h"
#include "support/harness.h"

namespace tolvik::osdetect {

// Readable failure messages for whole records.
inline void PrintTo(const OSInfo& info, std::ostream* out) {
  *out << "{Name=" << info.Name << " Distro=" << info.Distro << " Version=" << info.Version
       << " VersionID=" << info.VersionID << " Kernel=" << info.Kernel << " Arch=" << info.Arch
       << " PackageManager=" << info.PackageManager << " ID=" << info.ID << " IDLike=" << base::formatList(info.IDLike)
       << "}";
}

}  // namespace tolvik::osdetect

namespace tolvik::test {

// Sets PATH for the life of the object and restores it afterwards.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

// An executable /bin/sh script named `name` in `dir`, running `body`.
inline void writeFakeProgram(const std::string& dir, const std::string& name, const std::string& body = "exit 0") {
  writeFile(dir + "/" + name, "#!/bin/sh\n" + body + "\n", 0755);
}

}  // namespace tolvik::test
