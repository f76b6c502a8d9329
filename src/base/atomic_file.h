#pragma once

#include <expected>
#include <string>
#include <string_view>

// Files written so that no reader ever sees them half written.
namespace tolvik::base {

// Writes all of `data` to `fd`, going on after a short write or EINTR.
// False when a write fails (errno tells why).
bool writeAll(int fd, std::string_view data);

// Replaces the file at `path` with `data`: the bytes go to a new temporary
// file in the same directory (".NAME.XXXXXX"), which gets the mode a newly
// created file gets (0666 less the umask), is synced to the disk and renamed
// onto `path`. A reader, even after a crash, finds the old file or the whole
// new one. On failure the temporary file is removed and the result is the
// errno of the first step that failed, for the caller to word.
std::expected<void, int> replaceFile(const std::string& path, std::string_view data);

}  // namespace tolvik::base
