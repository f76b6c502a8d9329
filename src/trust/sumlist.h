#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvik::trust {

// One path of a sealed packages root, as its list of sums records it.
struct Listed {
  enum class Kind { File, Link };
  Kind kind = Kind::File;
  std::string sha256;    // File: 64 lower-case hex digits of its content
  unsigned mode = 0644;  // File: permission bits the staged copy takes
  std::string target;    // Link: the link's own text
};

// The list of sums of a sealed root: every file and link under it by its
// path relative to the root ("ubuntu-22.04/jq/install.sh"), sorted bytewise.
struct SumList {
  int format = 1;
  std::uint64_t serial = 0;
  std::string expires;  // YYYY-MM-DD
  std::map<std::string, Listed> paths;
};

// The list as the file ROOT/SHA256SUMS holds it, byte for byte the same for
// the same list:
//   # tolvik-sums 1
//   # serial 7
//   # expires 2027-06-30
//   # link ubuntu-22.04/jq/lib\t../common/lib
//   # mode 0755 ubuntu-22.04/jq/install.sh
//   <sha256>  ubuntu-22.04/jq/install.sh
// `sha256sum -c` skips the "#" lines and checks every file by hand. A file's
// mode is written only when it is not 0644; links are listed by their text
// only. Paths in "#" lines escape "\\", newline, carriage return and tab;
// a hash line whose path holds "\\", newline or carriage return starts
// with "\\" and escapes them as sha256sum does.
std::string FormatSumList(const SumList& list);

// Reads a list back; any line it does not know fails with its number.
base::Expected<SumList> ParseSumList(std::string_view text);

// A list whose signature has been checked: who signed it and the hash of
// the list file itself, for the operator's screen and the history log.
struct VerifiedMedium {
  std::string signer;      // subject of the signing certificate
  std::string listSha256;  // SHA-256 of ROOT/SHA256SUMS as read
  SumList list;
};

// A path under the root as it is found now, to be held against the list.
struct Found {
  Listed::Kind kind = Listed::Kind::File;
  std::string sha256;  // File
  std::string target;  // Link
};

// Succeeds when `relPath` is listed with exactly what `found` holds; else the
// error names the path and what differs ("unlisted", "changed").
base::Expected<void> matchListed(const SumList& list, const std::string& relPath, const Found& found);

// The listed paths that lie below the folder `relDir` (at any depth), in
// list order: what must be present in that folder.
std::vector<std::string> listedUnder(const SumList& list, const std::string& relDir);

// The error for a listed path that is not there.
base::Error missingListed(const std::string& relPath);

}  // namespace tolvik::trust
