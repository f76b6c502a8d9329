#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "trust/sumlist.h"

namespace tolvik::trust {

// What one path under a root holds now, with a file's permission bits.
struct Entry {
  Found found;
  unsigned mode = 0;
};

// Paths relative to the root, sorted bytewise.
using Tree = std::map<std::string, Entry>;

// A packages root held open. Every path under it is reached one element at a
// time from the held descriptor without following a link, so a link or a
// swapped mount inside the root can never lead a read elsewhere.
class Root {
 public:
  static base::Expected<Root> Open(const std::string& path);
  Root(Root&& other) noexcept;
  Root& operator=(Root&&) = delete;
  ~Root();

  const std::string& path() const { return path_; }

  // Every file and link below `relDir` ("" for the whole root), each file
  // hashed, the hashing spread over the cores. A folder that is not there
  // gives an empty tree; anything but folders, files and links fails naming
  // the path, and so does a link standing for `relDir` itself.
  base::Expected<Tree> Scan(const std::string& relDir) const;
  // One path: what it is, or nullopt when nothing is there.
  base::Expected<std::optional<Entry>> Look(const std::string& relPath) const;
  // The bytes of a regular file under the root.
  base::Expected<std::string> Read(const std::string& relPath) const;

 private:
  Root(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// A path that is not as the list says, and how (matchListed, missingListed).
struct Difference {
  std::string path;
  base::Error error;
};

// Holds what was found below `relDir` against the list: one difference per
// path that is unlisted, changed or missing, in path order. The list and its
// signature at the top of the root are not compared.
std::vector<Difference> compareTree(const SumList& list, const std::string& relDir, const Tree& tree);

}  // namespace tolvik::trust
