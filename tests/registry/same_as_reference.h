#pragma once

#include <string>

namespace tolvik::registry::reference {

// Expects registry::decodeManifestMarked and the reference decoder to
// describe `bytes` alike; on a difference the text is shown too. (Apart
// from reference_manifest.cpp, which the fuzzer links without GoogleTest.)
void expectSameAsReference(const std::string& bytes);

}  // namespace tolvik::registry::reference
