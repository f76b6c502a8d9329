#pragma once

#include <string>

namespace tolvik::base {

// What names the file system a path lies on, for a record that must still
// say which medium was used once it is gone; each empty when unknown.
struct FilesystemId {
  std::string uuid;
  std::string label;
};

// Matches the device of `path` with the links udev keeps in `diskDir`
// ("by-uuid", "by-label"). When the path's device number is not a block
// device's own (btrfs, overlay), the source of its mount in `mountinfo`
// gives the device. Runs no program.
FilesystemId filesystemIdOf(const std::string& path, const std::string& diskDir = "/dev/disk",
                            const std::string& mountinfo = "/proc/self/mountinfo");

}  // namespace tolvik::base
