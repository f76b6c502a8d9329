#include <gtest/gtest.h>

#include "osdetect/identifier.h"

namespace tolvik::osdetect {
namespace {

struct IDCase {
  std::string name;
  std::string versionID;
  std::string prettyName;
  std::string want;
};

TEST(BuildLinuxID, FollowsTheFamilyRulesInOrder) {
  const IDCase cases[] = {
      {"ubuntu", "22.04", "Ubuntu 22.04.3 LTS", "ubuntu-22.04"},
      {"ubuntu", "", "", "ubuntu"},
      {"debian", "11", "", "debian-11"},
      {"debian", "", "", "debian"},
      // Major version only for the Red Hat family.
      {"centos", "7.9.2009", "", "centos-7"},
      {"centos", "8", "", "centos-8"},
      {"centos", "", "", "centos"},
      {"rhel", "8.6", "", "rhel-8"},
      {"redhatenterpriseserver", "7.4", "", "rhel-7"},
      {"rhel", "", "", "rhel"},
      {"rocky", "9.2", "", "rocky-9"},
      {"rocky", "", "", "rocky"},
      // The major version is the text before the first ".", also when that is empty.
      {"centos", ".5", "", "centos-"},
      {"rhel", ".5", "", "rhel-"},
      {"redhatenterpriseserver", ".", "", "rhel-"},
      {"rocky", ".9.2", "", "rocky-"},
      // Full version elsewhere.
      {"openeuler", "22.03", "", "openeuler-22.03"},
      {"openeuler", "", "", "openeuler"},
      {"fedora", "38", "", "fedora-38"},
      {"fedora", "", "", "fedora"},
      {"opensuse-leap", "15.5", "", "opensuse"},
      {"opensuse-tumbleweed", "20231010", "", "opensuse"},
      {"opensuse", "", "", "opensuse"},
      // Names outside the table keep the version as it is.
      {"uos", "20", "", "uos-20"},
      {"almalinux", "9.3", "", "almalinux-9.3"},
      {"linuxmint", "21.2", "", "linuxmint-21.2"},
      {"", "20", "", "-20"},
      {"", "", "", ""},
      // Exact comparisons: upper case is not "ubuntu", and the version keeps its case.
      {"Ubuntu", "22.04", "", "Ubuntu-22.04"},
      {"debian", "Bookworm", "", "debian-Bookworm"},
  };
  for (const IDCase& c : cases) {
    EXPECT_EQ(buildLinuxID(c.name, c.versionID, c.prettyName), c.want)
        << c.name << " / " << c.versionID << " / " << c.prettyName;
  }
}

TEST(BuildLinuxID, KylinRule) {
  const IDCase cases[] = {
      {"kylin", "V10", "", "kylin-v10"},
      {"kylin", "v10", "", "kylin-v10"},
      {"kylin", "", "Kylin Linux Advanced Server V10 (Sword)", "kylin-v10"},
      {"kylin", "", "Kylin V10 SP1", "kylin-v10sp1"},
      {"kylin", "", "Kylin Linux Desktop", "kylin"},
      {"kylin", "", "", "kylin"},
      // The version identifier wins over the pretty name.
      {"kylin", "V10", "Kylin V10 SP3", "kylin-v10"},
      // Any name containing kylin, or any pretty name mentioning it in any case,
      // takes the Kylin row before every other row.
      {"neokylin", "7.0", "", "kylin-7.0"},
      {"ubuntu", "22.04", "Ubuntu Kylin 22.04", "kylin-22.04"},
      {"centos", "", "NeoKYLIN V7", "kylin"},
      {"", "", "银河麒麟 kylin V10 SP2", "kylin-v10sp2"},
  };
  for (const IDCase& c : cases) {
    EXPECT_EQ(buildLinuxID(c.name, c.versionID, c.prettyName), c.want)
        << c.name << " / " << c.versionID << " / " << c.prettyName;
  }
}

TEST(ExtractKylinVersion, FindsTheReleaseToken) {
  const std::pair<std::string, std::string> cases[] = {
      {"Kylin Linux Advanced Server V10 (Sword)", "V10"},
      {"Kylin V10 (SP1)", "V10"},
      {"Kylin V10SP1", "V10"},
      {"Kylin V10 SP1", "V10SP1"},
      {"kylin v10 sp2", "V10SP2"},
      {"Kylin V10.1 SP2", "V10.1SP2"},
      {"Kylin V10\tSP3 extra", "V10SP3"},
      {"Kylin V20 then V10", "V10"},
      {"Kylin V20", "V20"},
      {"Kylin V11 V20", "V20"},
      {"Kylin V9", "V9"},
      {"NeoKylin V8", "V8"},
      {"Kylin Desktop", ""},
      {"", ""},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(extractKylinVersion(text), want) << text;
  }
}

}  // namespace
}  // namespace tolvik::osdetect
