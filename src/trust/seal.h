#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "trust/sumlist.h"
#include "trust/tree.h"

namespace tolvik::trust {

// The list of every file and link under the root, but the list and its
// signature at its top. Fails naming the path for a FIFO, a device or a
// socket, and for a link that leads out of the root (also through other
// links) or round in a loop.
base::Expected<SumList> SealRoot(const Root& root, std::uint64_t serial, const std::string& expires);

// Where the link at `relPath` leads, followed through the links of `tree`,
// as a path relative to the root; nullopt when it leaves the root or loops.
std::optional<std::string> resolveLink(const Tree& tree, const std::string& relPath);

}  // namespace tolvik::trust
