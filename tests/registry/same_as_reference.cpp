/*
 * Decodes one manifest text with both the registry decoder and the reference decoder, expecting
 * equal describe() output and printing the text otherwise.
 */
#include "same_as_reference.h"

#include <gtest/gtest.h>

#include "reference_manifest.h"
#include "registry/manifest.h"

namespace tolvik::registry::reference {

void expectSameAsReference(const std::string& bytes) {
  EXPECT_EQ(describe(registry::decodeManifestMarked(bytes)), describe(decodeManifestMarked(bytes))) << "text:\n"
                                                                                                    << bytes;
}

}  // namespace tolvik::registry::reference
