// prepareScriptMode against a link that keeps changing where it leads.
#include "installer/scriptmode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/harness.h"

namespace tolvik::installer {
namespace {

using test::modeOf;

// The script is a link that another thread flips, again and again, between
// a file inside the packages root and one outside it. The test of where the
// script lies and the mode change must concern the same file: the outside
// file never becomes 0755, whatever the timing.
TEST(ScriptModeRace, LinkFlippedDuringTheChangeNeverReachesAFileOutsideTheRoot) {
  test::TempDir root, outside;
  const std::string inner = root / "pkg/real.sh";
  const std::string foreign = outside / "secret";
  test::writeFile(inner, "true\n", 0644);
  test::writeFile(foreign, "secret\n", 0600);
  const std::string script = root / "pkg/install.sh";
  const std::string toInner = root / "pkg/.to-inner", toForeign = root / "pkg/.to-foreign";
  ASSERT_EQ(symlink(inner.c_str(), script.c_str()), 0);

  std::atomic<bool> stop = false;
  std::thread flipper([&] {
    for (bool in = false; !stop; in = !in) {
      const std::string& next = in ? toInner : toForeign;
      if (symlink((in ? inner : foreign).c_str(), next.c_str()) == 0) (void)rename(next.c_str(), script.c_str());
    }
  });
  for (int i = 0; i < 3000 && modeOf(foreign) == 0600; ++i) {
    (void)prepareScriptMode(script, root.path(), false);  // either file, as the link led: no failure to check
    ASSERT_EQ(chmod(inner.c_str(), 0644), 0);
  }
  stop = true;
  flipper.join();
  EXPECT_EQ(modeOf(foreign), 0600u);
}

}  // namespace
}  // namespace tolvik::installer
