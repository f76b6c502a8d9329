#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "registry/package.h"

namespace tolvik::registry {

// Decodes the bytes of a manifest into the fields a manifest can set (Name to
// Checksum); the other fields stay empty. Fails on a YAML syntax error, a top
// level that is not a mapping, a repeated key, or a value of the wrong shape;
// also on a text over 1 MiB or collections nested over 64 levels deep, which
// would cost minutes and gigabytes.
base::Expected<Package> decodeManifest(std::string_view bytes);

// Manifests beyond this size are refused; reading more than one byte past it
// is never needed.
inline constexpr std::size_t maxManifestBytes = std::size_t(1) << 20;

}  // namespace tolvik::registry
