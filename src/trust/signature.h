#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolvik::trust {

// The CRL that may lie beside a keyring: "keyring.pem" -> "keyring.crl"
// (any other name gets ".crl" added).
std::string crlPathFor(const std::string& keyringPath);

// Checks a detached CMS signature (DER or PEM) over `content` against the
// PEM certificates of the keyring file, and the CRL beside it when there is
// one: every signature must be valid, and its certificate must chain to a
// keyring certificate, be within its validity period, not be revoked and
// allow digital signatures. Nothing on the medium is trusted. Returns the
// subject of the (first) signing certificate. `signaturePath` names the
// signature in messages.
base::Expected<std::string> VerifySignature(std::string_view content, std::string_view signature,
                                            const std::string& keyringPath, const std::string& signaturePath);

}  // namespace tolvik::trust
