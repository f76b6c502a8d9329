#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "registry/manifest.h"

namespace tolvik::registry::reference {

// The same contract as registry::decodeManifestMarked, built on libyaml's
// document tree and a second pass for the nesting limit: slower, and simple
// enough to trust as the reference in differential tests.
std::expected<DecodedManifest, ManifestError> decodeManifestMarked(std::string_view bytes);

// Everything a decoding gives (record, marks, or error and its place) as one
// text, so that a difference between two decoders shows where it is.
std::string describe(const std::expected<DecodedManifest, ManifestError>& decoded);

}  // namespace tolvik::registry::reference
