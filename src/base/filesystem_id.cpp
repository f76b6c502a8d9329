#include "base/filesystem_id.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/fs.h"

namespace tolvik::base {

namespace {

// udev writes bytes outside its safe set as "\xHH" in link names ("My\x20Disk").
std::string unescaped(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool escape = name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() &&
                        std::isxdigit((unsigned char)name[i + 2]) && std::isxdigit((unsigned char)name[i + 3]);
    if (escape) {
      out += char(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The name of the link in `dir` that leads to the block device `device`.
std::string linkTo(const std::string& dir, dev_t device) {
  auto entries = readDir(dir);
  if (!entries) return "";
  for (const DirEntry& entry : *entries) {
    struct stat status {};
    if (stat((dir + "/" + entry.name).c_str(), &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device) {
      return unescaped(entry.name);
    }
  }
  return "";
}

// The device that the mount with device number `device` was made from, when
// /proc/self/mountinfo names one under /dev; 0 otherwise.
dev_t mountSource(dev_t device, const std::string& mountinfo) {
  std::FILE* file = std::fopen(mountinfo.c_str(), "re");
  if (file == nullptr) return 0;
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  dev_t source = 0;
  forEachLine(file, [&](std::string_view line) {
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    const std::size_t third = line.find(' ', line.find(' ') + 1);
    const std::size_t separator = line.find(" - ");
    if (source != 0 || third == std::string_view::npos || separator == std::string_view::npos) return;
    if (line.substr(third + 1, number.size() + 1) != number + " ") return;
    const std::string_view rest = line.substr(separator + 3);  // "ext3 /dev/root rw,…"
    const std::size_t start = rest.find(' ') + 1, end = rest.find(' ', start);
    const std::string path(rest.substr(start, end - start));
    struct stat status {};
    if (path.starts_with("/dev/") && stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
      source = status.st_rdev;
    }
  });
  std::fclose(file);
  return source;
}

}  // namespace

FilesystemId filesystemIdOf(const std::string& path, const std::string& diskDir, const std::string& mountinfo) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  const std::string byUuid = diskDir + "/by-uuid", byLabel = diskDir + "/by-label";
  FilesystemId id{linkTo(byUuid, status.st_dev), linkTo(byLabel, status.st_dev)};
  if (!id.uuid.empty() || !id.label.empty()) return id;
  const dev_t source = mountSource(status.st_dev, mountinfo);
  if (source == 0) return id;
  return {linkTo(byUuid, source), linkTo(byLabel, source)};
}

}  // namespace tolvik::base
