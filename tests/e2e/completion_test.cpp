// Shell completion in real bash, zsh and fish: commands, options, and the
// packages and OS directories of the packages root typed on the line.
#include "completion_shells.h"

namespace tolvik::test {
namespace {

using Words = std::set<std::string>;

// Each test runs once per shell; the packages root sits under the fake home, which is also the
// shells' working directory.
class ShellCompletion : public CompletionShells {
 protected:
  void SetUp() override {
    CompletionShells::SetUp();
    // Placing the root under "usb" lets the -p tests expect "usb" when completing the prefix "us".
    root = home / "usb/packages";
    addPackage(root, "kylin-v10", "vim", "9.0", "文本编辑器");
    addPackage(root, "kylin-v10", "git", "2.39", "版本控制");
    // A package name with a space checks that each shell quotes or escapes the candidate.
    addPackage(root, "kylin-v10", "my tool", "1.0", "名字带空格");
    addPackage(root, "ubuntu-22.04", "curl", "8.0", "下载工具");
  }

  std::string root;
};

TEST_P(ShellCompletion, CompletesCommandNames) {
  EXPECT_EQ(complete("tolvik in"), (Words{"install", "info"}));
  EXPECT_EQ(complete("tolvik det"), (Words{"detect"}));
  EXPECT_EQ(complete("tolvik se"), (Words{"seal"}));
  EXPECT_EQ(complete("tolvik completion f"), (Words{"fish"}));
  EXPECT_EQ(complete("tolvik help co"), (Words{"completion"}));
}

TEST_P(ShellCompletion, CompletesOptionsOfTheCommandReached) {
  // Offers list's own --keyring together with the inherited flags and --help.
  EXPECT_EQ(complete("tolvik list --"),
            (Words{"--dry-run", "--help", "--keyring", "--os", "--packages-dir", "--verbose"}));
  EXPECT_EQ(complete("tolvik seal --s"), (Words{"--serial"}));
  EXPECT_EQ(complete("tolvik install --dry-run --a"), (Words{"--all"}));
  // The only option starting with --d is --dry-run, which is already on the line, so it is not
  // offered again and nothing matches.
  EXPECT_EQ(complete("tolvik install --dry-run --d"), Words{});
}

TEST_P(ShellCompletion, CompletesPackageNamesOfTheRootAndSystemTyped) {
  EXPECT_EQ(complete("tolvik install -p " + root + " --os kylin-v10 "), (Words{"git", "my tool", "vim"}));
  // A package already named on the line is left out of later candidates.
  EXPECT_EQ(complete("tolvik install -p " + root + " --os kylin-v10 vim "), (Words{"git", "my tool"}));
  EXPECT_EQ(complete("tolvik info --os kylin-v10 -p " + root + " "), (Words{"git", "my tool", "vim"}));
  // info takes a single name, so once vim is typed nothing more is offered.
  EXPECT_EQ(complete("tolvik info --os kylin-v10 -p " + root + " vim "), Words{});
  // Global flags placed before the subcommand, including the "--packages-dir=" form, still choose
  // the root and OS that are read.
  EXPECT_EQ(complete("tolvik --os ubuntu-22.04 --packages-dir=" + root + " install "), (Words{"curl"}));
}

TEST_P(ShellCompletion, CompletesANameWithASpace) {
  EXPECT_EQ(complete("tolvik info -p " + root + " --os kylin-v10 my"), (Words{"my tool"}));
  EXPECT_EQ(complete("tolvik info -p " + root + " --os kylin-v10 my\\ t"), (Words{"my tool"}));
}

TEST_P(ShellCompletion, DefaultRootIsRelativeToTheShellsDirectory) {
  addPackage(home / "packages", "kylin-v10", "htop", "3.2", "进程查看");
  // Without -p, the default "./packages" is resolved against the shell's working directory, which
  // the fixture sets to home.
  EXPECT_EQ(complete("tolvik install --os kylin-v10 h"), (Words{"htop"}));
}

TEST_P(ShellCompletion, CompletesOSDirectoryNames) {
  EXPECT_EQ(complete("tolvik -p " + root + " list --os "), (Words{"kylin-v10", "ubuntu-22.04"}));
  // bash replaces only the text after "=", the other shells the whole word
  const bool bash = GetParam() == Shell::Bash || GetParam() == Shell::BashPlain;
  const Words all = bash ? Words{"kylin-v10", "ubuntu-22.04"} : Words{"--os=kylin-v10", "--os=ubuntu-22.04"};
  const Words kylin = bash ? Words{"kylin-v10"} : Words{"--os=kylin-v10"};
  EXPECT_EQ(complete("tolvik -p " + root + " list --os="), all);
  EXPECT_EQ(complete("tolvik -p " + root + " list --os=ky"), kylin);
}

TEST_P(ShellCompletion, LeavesThePackagesRootToDirectoryCompletion) {
  writeFile(home / "usable/file", "");
  writeFile(home / "usefile", "");
  // -p completes directory names only: "usable" and "usb" are directories, while "usefile" is a
  // plain file and is left out.
  EXPECT_EQ(complete("tolvik list -p us"), (Words{"usable", "usb"}));
}

TEST_P(ShellCompletion, CompletesCheck) {
  writeFile(home / "usable/file", "");
  EXPECT_EQ(complete("tolvik ch"), (Words{"check"}));
  EXPECT_EQ(complete("tolvik check --s"), (Words{"--strict"}));
  // check reads --os values from the root given before the subcommand, like list does.
  EXPECT_EQ(complete("tolvik -p " + root + " check --os "), (Words{"kylin-v10", "ubuntu-22.04"}));
  EXPECT_EQ(complete("tolvik check -p us"), (Words{"usable", "usb"}));
}

// The name generator turns each shell into its test-name suffix, such as "zsh".
INSTANTIATE_TEST_SUITE_P(Shells, ShellCompletion,
                         testing::Values(Shell::Bash, Shell::BashPlain, Shell::Zsh, Shell::Fish),
                         [](const testing::TestParamInfo<Shell>& info) { return shellName(info.param); });

}  // namespace
}  // namespace tolvik::test
