// The OS identifier: which directory of the packages root belongs to a system.
#include "osdetect/identifier.h"

#include <array>

#include "base/text.h"

namespace tolvik::osdetect {

namespace {

// The version identifier up to its first ".", or all of it.
std::string_view majorVersion(std::string_view versionID) { return versionID.substr(0, versionID.find('.')); }

std::string withVersion(std::string_view base, std::string_view version) {
  if (version.empty()) return std::string(base);
  return std::string(base) + "-" + std::string(version);
}

// Only a missing version identifier leaves the bare name; one that begins
// with "." still gets the hyphen, followed by its empty major version.
std::string withMajorVersion(std::string_view base, std::string_view versionID) {
  if (versionID.empty()) return std::string(base);
  return std::string(base) + "-" + std::string(majorVersion(versionID));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Kylin systems are told apart by their "V" release, from the version
// identifier or, failing that, from the pretty name.
std::string kylinID(std::string_view versionID, std::string_view prettyName) {
  std::string token = base::toUpper(versionID);
  if (token.empty()) token = extractKylinVersion(prettyName);
  return withVersion("kylin", base::toLower(token));
}

}  // namespace

std::string buildLinuxID(std::string_view name, std::string_view versionID, std::string_view prettyName) {
  if (contains(name, "kylin") || contains(base::toLower(prettyName), "kylin")) return kylinID(versionID, prettyName);
  if (name == "ubuntu" || name == "debian" || name == "openeuler" || name == "fedora") {
    return withVersion(name, versionID);
  }
  if (name == "centos" || name == "rocky") return withMajorVersion(name, versionID);
  if (name == "rhel" || contains(name, "redhat")) return withMajorVersion("rhel", versionID);
  if (name == "opensuse" || name == "opensuse-leap" || name == "opensuse-tumbleweed") return "opensuse";
  return withVersion(name, versionID);
}

std::string extractKylinVersion(std::string_view prettyName) {
  const std::string upper = base::toUpper(prettyName);
  if (auto pos = upper.find("V10"); pos != std::string::npos) {
    const std::vector<std::string> words = base::fields(std::string_view(upper).substr(pos));
    if (words.size() >= 2 && words[1].starts_with("SP")) return words[0] + words[1];
    return "V10";
  }
  // After V10 (with its service pack), newest release first: a pretty name
  // that mentions two releases counts as the newer one. The identifier, and
  // so the packages folder chosen ("kylin-v11"), depends on this order.
  for (std::string_view release : std::array<std::string_view, 4>{"V20", "V11", "V9", "V8"}) {
    if (contains(upper, release)) return std::string(release);
  }
  return "";
}

}  // namespace tolvik::osdetect
