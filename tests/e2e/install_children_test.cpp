// `tolvik install` end to end: what the bash children really get and do.
#include <signal.h>

#include <map>

#include "install_fixture.h"

namespace tolvik::test {
namespace {

using Vars = std::map<std::string, std::string>;

// Reads a file written by `env -0`.
Vars readEnv(const std::string& path) {
  // Entries are split at each NUL and then at the first equals sign; an entry with no equals sign
  // maps to an empty value.
  Vars vars;
  const std::string data = readFile(path);
  for (std::size_t start = 0; start < data.size();) {
    std::size_t end = data.find('\0', start);
    // A last entry with no trailing NUL runs to the end of the data.
    if (end == std::string::npos) end = data.size();
    const std::string entry = data.substr(start, end - start);
    const std::size_t eq = entry.find('=');
    // A name seen twice flags the test but keeps the later value.
    EXPECT_FALSE(vars.contains(entry.substr(0, eq))) << "repeated " << entry;
    vars[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    start = end + 1;
  }
  return vars;
}

using InstallChildren = InstallFixture;

TEST_F(InstallChildren, EachChildGetsItsEnvironment) {
  // env_vars overrides TOLVIK_OS_ID and HOME, and EXTRA checks that a value with a space arrives
  // whole.
  const std::string dir = addPackage("envpkg",
                                     "version: 3.1\n"
                                     "pre_install: ['env -0 > \"$OUT/pre.env\"']\n"
                                     "post_install: ['env -0 > \"$OUT/post.env\"']\n"
                                     "env_vars:\n"
                                     "  TOLVIK_OS_ID: custom-os\n"
                                     "  HOME: /pkg-home\n"
                                     "  EXTRA: x y\n",
                                     "env -0 > \"$OUT/script.env\"\npwd > \"$OUT/script.pwd\"\n");
  RunOptions options;
  // The outer TOLVIK_PKG_NAME and TOLVIK_ARCH values show which variables the tool sets over the
  // inherited ones.
  options.env.insert(options.env.end(), {"OUT=" + scratch.path(), "TOLVIK_PKG_NAME=outer", "TOLVIK_ARCH=outer"});
  RunOutput r = install({"envpkg"}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The script gets the package's dir, name and version, and apt as the manager for ubuntu-22.04;
  // it runs from the package directory.
  Vars script = readEnv(scratch / "script.env");
  EXPECT_EQ(script["TOLVIK_PKG_DIR"], dir);
  EXPECT_EQ(script["TOLVIK_PKG_NAME"], "envpkg");
  EXPECT_EQ(script["TOLVIK_PKG_VERSION"], "3.1");
  EXPECT_EQ(script["TOLVIK_OS_ID"], "custom-os");  // env_vars win over the tool's variables
  EXPECT_EQ(script["TOLVIK_PKG_MANAGER"], "apt");
  EXPECT_EQ(script["TOLVIK_ARCH"], hostBuildArch());  // the tool's variables win over inherited ones
  EXPECT_EQ(script["HOME"], "/pkg-home");
  EXPECT_EQ(script["EXTRA"], "x y");
  EXPECT_EQ(script["LANG"], "C.UTF-8");
  EXPECT_EQ(readFile(scratch / "script.pwd"), dir + "\n");

  // The pre and post commands see env_vars and inherited values unchanged, but none of the
  // TOLVIK_PKG_* variables.
  for (const char* file : {"pre.env", "post.env"}) {
    Vars command = readEnv(scratch / file);
    EXPECT_EQ(command["TOLVIK_PKG_NAME"], "outer") << file;
    EXPECT_EQ(command["TOLVIK_ARCH"], "outer") << file;
    EXPECT_EQ(command["TOLVIK_OS_ID"], "custom-os") << file;
    EXPECT_EQ(command["HOME"], "/pkg-home") << file;
    EXPECT_EQ(command["EXTRA"], "x y") << file;
    for (const char* absent : {"TOLVIK_PKG_DIR", "TOLVIK_PKG_VERSION", "TOLVIK_PKG_MANAGER"}) {
      EXPECT_FALSE(command.contains(absent)) << file << ": " << absent;
    }
  }
}

// An env_vars PATH reaches the script but does not choose the bash that runs it.
TEST_F(InstallChildren, BashComesFromTheToolsOwnPath) {
  // If this fake bash were used, the log would read fake; the single script line proves that the
  // real bash ran and still passed on the env_vars PATH.
  writeFile(scratch / "fakebin/bash", "#!/bin/sh\necho fake >> \"$LOG\"\n", 0755);
  addPackage("p", "env_vars:\n  PATH: " + scratch / "fakebin" + ":/usr/bin:/bin\n",
             "echo \"script $PATH\" >> \"$LOG\"\n");
  RunOutput r = install({"p"}, logged());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(steps(), "script " + scratch / "fakebin" + ":/usr/bin:/bin\n");
}

TEST_F(InstallChildren, NoBashOnThePathFailsThePackage) {
  addPackage("p", "", "echo script >> \"$LOG\"\n");
  RunOptions options = logged();
  // Replacing the first entry with an empty directory as PATH leaves no bash to find, so the
  // script never writes to the log.
  options.env[0] = "PATH=" + scratch / "empty";
  RunOutput r = install({"p"}, options);
  EXPECT_NE(r.out.find("         ✗ p 安装失败: exec: \"bash\": executable file not found in $PATH\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "");
}

TEST_F(InstallChildren, VerboseEchoesCommandsAndShowsChildOutputInOrder) {
  // In verbose mode each pre or post command is echoed with an arrow, the script itself is not,
  // child stdout interleaves in order, and child stderr goes to tolvik's stderr.
  addPackage("v", "pre_install: [echo from-pre]\npost_install: [echo from-post]\n",
             "echo from-script\necho to-stderr >&2\n");
  RunOutput r = install({"v", "-v"});
  EXPECT_EQ(withoutDurations(r.out), systemLine +
                                         "📦 准备安装 1 个软件包: v\n\n"
                                         "  [1/1] 正在安装 v ...\n"
                                         "    → echo from-pre\n"
                                         "from-pre\n"
                                         "from-script\n"
                                         "    → echo from-post\n"
                                         "from-post\n"
                                         "         ✓ v 安装成功 (Ns)\n\n" +
                                         rule(45) +
                                         "📊 安装汇总\n"
                                         "  成功: 1  失败: 0  共: 1\n"
                                         "\n  ✓ 全部安装完成！\n");
  EXPECT_EQ(r.err, "to-stderr\n");
  EXPECT_EQ(r.status, 0);
}

// Without the verbose option a failing script's messages reach no one.
// Without -v, a failed script's last lines follow its outcome line; what the
// pre-install commands wrote is not shown.
TEST_F(InstallChildren, QuietFailureShowsTheScriptsLastLines) {
  // Output from pre_install is dropped, while the script's stdout and stderr follow the outcome
  // line in the order written, indented.
  addPackage("p", "pre_install: [echo pre-out, echo pre-err >&2]\n", "echo script-out\necho script-err >&2\nexit 7\n");
  RunOutput r = install({"p"});
  EXPECT_EQ(r.out.find("pre-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("         ✗ p 安装失败: exit status 7\n           script-out\n           script-err\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, errorReport("1 个软件包安装失败"));
  EXPECT_EQ(r.status, 1);
}

// A script that leaves a background process holding its output open does
// not hold the run: tolvik returns while that process still lives.
TEST_F(InstallChildren, BackgroundProcessDoesNotHoldTheRun) {
  // The sleep keeps the script's output open; $! logs its pid so the test can find it.
  addPackage("daemon", "", "sleep 300 &\necho $! > \"$LOG\"\necho started\n");
  RunOutput r = install({"daemon"}, logged());
  const pid_t background = std::stoi(steps());
  // Signal 0 checks that the process is alive, and the check runs before the kill so it reflects
  // the state when tolvik returned.
  const bool stillRunning = kill(background, 0) == 0;
  // The process is killed before any assertion so that it cannot outlive a failing test.
  kill(background, SIGKILL);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(stillRunning);
}

}  // namespace
}  // namespace tolvik::test
