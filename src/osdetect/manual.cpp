// The system named by the --os option instead of the detected one.
#include "osdetect/manual.h"

#include "base/text.h"
#include "osdetect/arch.h"
#include "osdetect/pkgmanager.h"

namespace tolvik::osdetect {

namespace {

struct ManualFamily {
  std::string_view prefix;  // the lower-case text begins with this
  std::string_view distro;
  std::string_view versionPrefix;  // taken off for Version when present
  std::string_view manager;        // empty: probe the search path
};

constexpr ManualFamily manualFamilies[] = {
    {"kylin", "Kylin", "kylin-", ""},
    {"ubuntu", "Ubuntu", "ubuntu-", "apt"},
    {"debian", "Debian", "debian-", "apt"},
    {"centos", "CentOS", "centos-", "yum"},
    {"rhel", "RHEL", "rhel-", "dnf"},
    {"rocky", "Rocky Linux", "rocky-", "dnf"},
    {"openeuler", "openEuler", "openeuler-", "dnf"},
};

const ManualFamily* familyOf(std::string_view lower) {
  for (const ManualFamily& family : manualFamilies) {
    if (lower.starts_with(family.prefix)) return &family;
  }
  return nullptr;
}

void fillFamily(OSInfo& info, const ManualFamily& family, std::string_view lower) {
  info.Distro = std::string(family.distro);
  if (lower.starts_with(family.versionPrefix)) lower.remove_prefix(family.versionPrefix.size());
  info.Version = std::string(lower);
  info.PackageManager = family.manager.empty() ? detectPkgManager() : std::string(family.manager);
}

}  // namespace

OSInfo ParseManual(std::string_view text) {
  OSInfo info;
  info.ID = std::string(text);
  info.Name = std::string(buildOSName());
  info.Arch = std::string(buildArchName());
  const std::string lower = base::toLower(text);
  if (const ManualFamily* family = familyOf(lower)) {
    fillFamily(info, *family, lower);
  } else if (lower == "windows") {
    // The one name outside the Linux families, matched whole: the system
    // name becomes "windows" and the package manager "manual", whatever the
    // host is; Version stays empty and Arch is the host's. install prints
    // "当前系统: Windows (windows)" from these fields, and the manual package
    // manager reaches the scripts as TOLVIK_PKG_MANAGER=manual.
    info.Name = "windows";
    info.Distro = "Windows";
    info.PackageManager = "manual";
  } else {
    info.Distro = std::string(text);
  }
  info.Arch = normalizeArch(info.Arch);
  return info;
}

}  // namespace tolvik::osdetect
