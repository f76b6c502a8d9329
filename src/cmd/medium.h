#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "registry/registry.h"
#include "trust/sumlist.h"
#include "trust/tree.h"

// The policy for signed media: when this machine has a keyring, every
// command that reads the packages root checks the root against its signed
// list first.
namespace tolvik::cmd {

// The keyring in force: --keyring when given, else /etc/tolvik/keyring.pem
// when it exists, else none ("").
std::string keyringInForce();

// The folder for the serials accepted on this machine: $TOLVIK_STATE_DIR
// when set, else /var/lib/tolvik.
std::string stateDir();

// The packages root's list, its signature checked against the keyring, not
// expired, its serial not below the one accepted; nullopt when no keyring is
// in force. Checked once per run; later calls give the same answer.
base::Expected<std::optional<trust::VerifiedMedium>> verifiedMedium();

// The one line that says who signed the medium, its serial and its expiry.
std::string signerLine(const trust::VerifiedMedium& medium);

// Every manifest the registry read (those of skipped folders too) is listed
// and unchanged.
base::Expected<void> checkManifests(const trust::VerifiedMedium& medium, const registry::Registry& registry);

// Every file of each package's folder, and its script when that lies
// outside the folder, is listed, present and unchanged, and nothing
// unlisted lies in the folder. The first difference fails.
base::Expected<void> checkPackages(const trust::VerifiedMedium& medium,
                                   const std::vector<const registry::Package*>& packages);

// Every difference between the whole root and its list, in path order.
base::Expected<std::vector<trust::Difference>> checkWholeRoot(const trust::VerifiedMedium& medium);

}  // namespace tolvik::cmd
