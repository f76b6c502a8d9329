#pragma once

#include <string>

#include "base/error.h"
#include "trust/sumlist.h"
#include "trust/tree.h"

namespace tolvik::trust {

// The file, under a state folder, that keeps the highest serial this
// machine has accepted from each signer: one "SERIAL SUBJECT" line each.
std::string serialsPath(const std::string& stateDir);

// Reads ROOT/SHA256SUMS and ROOT/SHA256SUMS.p7s and accepts the list when
// its signature holds against the keyring, it has not expired (`today` as
// YYYY-MM-DD, UTC; the expiry day itself still counts) and its serial is
// not below the highest accepted from its signer on this machine.
base::Expected<VerifiedMedium> VerifyMedium(const Root& root, const std::string& keyringPath,
                                            const std::string& stateDir, const std::string& today);

// Keeps the medium's serial as the highest accepted from its signer, when it
// is higher than the one kept; the file is replaced whole, never half written.
base::Expected<void> RecordAccepted(const std::string& stateDir, const VerifiedMedium& medium);

}  // namespace tolvik::trust
