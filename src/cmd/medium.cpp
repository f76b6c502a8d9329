/*
 * Applies the signed-media policy for the commands. verifiedMedium verifies the packages root's
 * list once per process, and only when keyringInForce finds a keyring. Commands then pass the
 * verified medium to checkManifests before using a registry, to checkPackages before installing an
 * install order, or to checkWholeRoot for a full comparison. Each check opens the root again and
 * maps absolute paths to the list's root-relative paths through underRoot. Every failure carries
 * the same "介质验证失败" prefix.
 */
#include "cmd/medium.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "base/path.h"
#include "cmd/commands.h"
#include "trust/medium.h"

namespace tolvik::cmd {
namespace {

// Used only when --keyring is not given and the file exists.
constexpr const char* machineKeyring = "/etc/tolvik/keyring.pem";
constexpr const char* failedPrefix = "介质验证失败: ";

std::string todayUTC() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  // The buffer of 16 holds the ten characters of YYYY-MM-DD and the terminator; the date is UTC,
  // not local time.
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

base::Expected<std::optional<trust::VerifiedMedium>> verifyOnce() {
  const std::string keyring = keyringInForce();
  // No keyring means no verification at all: an empty optional, not an error.
  if (keyring.empty()) return std::optional<trust::VerifiedMedium>();
  auto root = trust::Root::Open(packagesDir);
  if (!root) return base::failWrap(failedPrefix, root.error());
  // The state directory and today's date let verification compare the accepted serial and the
  // list's expiry.
  auto medium = trust::VerifyMedium(*root, keyring, stateDir(), todayUTC());
  if (!medium) return base::failWrap(failedPrefix, medium.error());
  return std::optional<trust::VerifiedMedium>(std::move(*medium));
}

// A path under the packages root as the list names it; nullopt when it lies elsewhere.
std::optional<std::string> underRoot(const std::string& absolute) {
  auto root = base::absPath(packagesDir);
  if (!root || !base::isBelow(absolute, *root)) return std::nullopt;
  // The slash after the root is dropped unless the root already ends in one: root
  // "/media/usb/packages" and "/media/usb/packages/debian-12/vim/package.yaml" give
  // "debian-12/vim/package.yaml".
  return absolute.substr(root->size() + (root->ends_with('/') ? 0 : 1));
}

base::Expected<void> checkOne(const trust::Root& root, const trust::SumList& list, const std::string& absolute) {
  auto rel = underRoot(absolute);
  // A path outside the root cannot be listed, so it fails as a missing listed file.
  if (!rel) return base::failWrap(failedPrefix, trust::missingListed(absolute));
  auto found = root.Look(*rel);
  if (!found) return base::failWrap(failedPrefix, found.error());
  if (!*found) {
    // An absent file that the list does not name is accepted, e.g. the unused one of package.yaml
    // and package.yml; an absent listed file fails.
    if (!list.paths.contains(*rel)) return {};
    return base::failWrap(failedPrefix, trust::missingListed(*rel));
  }
  // A present file must match its list entry; matchListed decides how a present but unlisted file
  // fares.
  auto matched = trust::matchListed(list, *rel, (*found)->found);
  if (!matched) return base::failWrap(failedPrefix, matched.error());
  return {};
}

base::Expected<void> checkFolder(const trust::Root& root, const trust::SumList& list, const std::string& absDir) {
  auto rel = underRoot(absDir);
  if (!rel) return base::failWrap(failedPrefix, trust::missingListed(absDir));
  auto tree = root.Scan(*rel);
  if (!tree) return base::failWrap(failedPrefix, tree.error());
  auto differences = trust::compareTree(list, *rel, *tree);
  // Only the first difference is reported, though compareTree returns them all.
  if (!differences.empty()) return base::failWrap(failedPrefix, differences.front().error);
  return {};
}

}  // namespace

std::string keyringInForce() {
  if (!keyringPath.empty()) return keyringPath;
  struct stat status {};
  // Any stat failure, not only a missing file, counts as no keyring.
  return stat(machineKeyring, &status) == 0 ? machineKeyring : "";
}

std::string stateDir() {
  const char* dir = std::getenv("TOLVIK_STATE_DIR");
  // An empty TOLVIK_STATE_DIR counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : "/var/lib/tolvik";
}

base::Expected<std::optional<trust::VerifiedMedium>> verifiedMedium() {
  // The function-local static is initialised once, on the first call; a failed verification is
  // cached too, so later calls repeat the same error without verifying again.
  static const base::Expected<std::optional<trust::VerifiedMedium>> once = verifyOnce();
  return once;
}

std::string signerLine(const trust::VerifiedMedium& medium) {
  return "🔏 介质签名者: " + medium.signer + " (序号 " + std::to_string(medium.list.serial) + ", 有效期至 " +
         medium.list.expires + ")\n";
}

base::Expected<void> checkManifests(const trust::VerifiedMedium& medium, const registry::Registry& registry) {
  auto root = trust::Root::Open(packagesDir);
  if (!root) return base::failWrap(failedPrefix, root.error());
  std::vector<std::string> folders;
  // Skipped folders are checked as well, since the registry read their manifests; a skipped path
  // that cannot be made absolute is left out.
  for (const registry::Package* pkg : registry.List()) folders.push_back(pkg->AbsDir);
  for (const registry::SkippedFolder& skipped : registry.Skipped()) {
    auto absolute = base::absPath(skipped.path);
    if (absolute) folders.push_back(*absolute);
  }
  for (const std::string& folder : folders) {
    // Both manifest names are tried in each folder; the first failure ends the whole check.
    for (const char* name : {"package.yaml", "package.yml"}) {
      auto checked = checkOne(*root, medium.list, base::joinPath(folder, name));
      if (!checked) return checked;
    }
  }
  return {};
}

base::Expected<void> checkPackages(const trust::VerifiedMedium& medium,
                                   const std::vector<const registry::Package*>& packages) {
  auto root = trust::Root::Open(packagesDir);
  if (!root) return base::failWrap(failedPrefix, root.error());
  for (const registry::Package* pkg : packages) {
    auto folder = checkFolder(*root, medium.list, pkg->AbsDir);
    if (!folder) return folder;
    // A script inside the package folder was already covered by checkFolder.
    if (base::isBelow(pkg->AbsScript, pkg->AbsDir)) continue;
    auto script = checkOne(*root, medium.list, pkg->AbsScript);
    if (!script) return script;
    // checkOne accepts an absent unlisted file, so an outside script must also be named by the
    // list; underRoot has a value here because checkOne would otherwise have failed.
    if (!medium.list.paths.contains(*underRoot(pkg->AbsScript)))
      return base::failWrap(failedPrefix, trust::missingListed(pkg->AbsScript));
  }
  return {};
}

base::Expected<std::vector<trust::Difference>> checkWholeRoot(const trust::VerifiedMedium& medium) {
  auto root = trust::Root::Open(packagesDir);
  if (!root) return base::failWrap(failedPrefix, root.error());
  // The empty relative path scans the whole root, and every difference is returned rather than the
  // first failing.
  auto tree = root->Scan("");
  if (!tree) return base::failWrap(failedPrefix, tree.error());
  return trust::compareTree(medium.list, "", *tree);
}

}  // namespace tolvik::cmd
