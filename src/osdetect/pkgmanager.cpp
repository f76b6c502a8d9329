// The package-manager name handed to install scripts.
#include "osdetect/pkgmanager.h"

#include "base/lookpath.h"

namespace tolvik::osdetect {

namespace {

// Pairs a distribution name with the package manager that install scripts are told to use.
struct Family {
  std::string_view name;
  std::string_view manager;
};

// Each name appears once, so order does not matter here. Note that "centos" gives "dnf" here,
// while --os centos gives "yum".
constexpr Family knownFamilies[] = {
    {"ubuntu", "apt"},  {"debian", "apt"},     {"linuxmint", "apt"}, {"deepin", "apt"},      {"uos", "apt"},
    {"kylin", "apt"},   {"pop", "apt"},        {"centos", "dnf"},    {"rhel", "dnf"},        {"fedora", "dnf"},
    {"rocky", "dnf"},   {"alma", "dnf"},       {"openeuler", "dnf"}, {"opensuse", "zypper"}, {"suse", "zypper"},
    {"arch", "pacman"}, {"manjaro", "pacman"},
};

// Only whole names count: "almalinux" and "opensuse-leap" are not in the table.
std::string_view managerOf(std::string_view name) {
  for (const Family& family : knownFamilies) {
    if (family.name == name) return family.manager;
  }
  return {};
}

}  // namespace

std::string inferPackageManager(std::string_view name, const std::vector<std::string>& related) {
  // The system's own name is tried before its related names. For example, name "almalinux" with
  // related {"rhel", "fedora"} misses the table, then gets "dnf" from "rhel".
  if (std::string_view manager = managerOf(name); !manager.empty()) return std::string(manager);
  for (const std::string& other : related) {
    if (std::string_view manager = managerOf(other); !manager.empty()) return std::string(manager);
  }
  return detectPkgManager();
}

std::string detectPkgManager() {
  // The probe order settles ties: a host with both dnf and yum on the search path reports "dnf".
  for (std::string_view manager : {"apt", "dnf", "yum", "zypper", "pacman"}) {
    if (base::lookPath(manager)) return std::string(manager);
  }
  // Returned as an ordinary value rather than an error, so every caller gets a name.
  return "unknown";
}

}  // namespace tolvik::osdetect
