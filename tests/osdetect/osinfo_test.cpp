/*
 * Checks OSInfo::MatchesID, which picks from a candidate list by the record's ID first and then by
 * its IDLike names in their order. The result is the candidate as written in the list, or empty
 * when nothing matches.
 */
#include <gtest/gtest.h>

#include "osdetect/osinfo.h"

namespace tolvik::osdetect {
namespace {

struct MatchCase {
  std::string label;
  std::string id;
  std::vector<std::string> idLike;
  std::vector<std::string> candidates;
  std::string want;
};

TEST(MatchesID, PrefersIDThenEarlierRelatedNames) {
  // Example: for "linuxmint-21" with IDLike {ubuntu, debian} and candidates {debian, ubuntu}, the
  // ID matches nothing and ubuntu is the first related name, so "ubuntu" wins although debian is
  // listed first.
  const MatchCase cases[] = {
      {"ID ignoring case, as written in the list", "Ubuntu-22.04", {}, {"centos-7", "ubuntu-22.04"}, "ubuntu-22.04"},
      {"list written in capitals", "kylin-v10", {}, {"KYLIN-V10"}, "KYLIN-V10"},
      {"earlier related word wins over candidate order",
       "linuxmint-21",
       {"ubuntu", "debian"},
       {"debian", "ubuntu"},
       "ubuntu"},
      {"ID beats a related word listed earlier",
       "linuxmint-21",
       {"ubuntu"},
       {"ubuntu", "LinuxMint-21"},
       "LinuxMint-21"},
      {"first of equal candidates", "debian-12", {}, {"Debian-12", "debian-12"}, "Debian-12"},
      {"later related word when the first has no directory",
       "almalinux-9",
       {"rhel", "centos", "fedora"},
       {"fedora", "centos"},
       "centos"},
      {"no match", "ubuntu-22.04", {"debian"}, {"centos-7", "kylin-v10"}, ""},
      {"no candidates", "ubuntu-22.04", {}, {}, ""},
      {"whole names only", "ubuntu-22.04", {}, {"ubuntu-22.04.3", "ubuntu"}, ""},
      // Case folding beyond ASCII: the Kelvin sign folds to k, final sigma to sigma.
      {"Unicode case folding", "\u212Aylin-v10", {}, {"kylin-v10"}, "kylin-v10"},
      {"Greek sigma forms", "ΟΣ-1", {}, {"ος-1"}, "ος-1"},
  };
  for (const MatchCase& c : cases) {
    // Only ID and IDLike are set on a fresh record, so no other field takes part in the match.
    OSInfo info;
    info.ID = c.id;
    info.IDLike = c.idLike;
    EXPECT_EQ(info.MatchesID(c.candidates), c.want) << c.label;
  }
}

}  // namespace
}  // namespace tolvik::osdetect
