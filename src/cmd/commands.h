#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "osdetect/osinfo.h"
#include "registry/registry.h"

// The handlers and the shared option values, filled by the parser.
namespace tolvik::cmd {

extern std::string packagesDir;  // --packages-dir / -p, default "./packages"
extern bool verbose;             // --verbose / -v
extern bool dryRun;              // --dry-run
extern std::string osName;       // --os
extern std::string reportPath;   // install --report; empty: no report
extern std::string keyringPath;  // --keyring; empty: /etc/tolvik/keyring.pem when it exists
extern std::string sealSerial;   // seal --serial; empty: one above the root's list, else 1
extern std::string sealExpires;  // seal --expires; empty: a year from today
extern std::string baselinePath;  // import --baseline; empty: none
extern std::string bundleName;    // import --bundle; empty: one folder per package
extern bool archDirs;             // import --arch-dirs

using Args = std::vector<std::string>;

base::Expected<void> runDetect(cli::Command& command, const Args& args);
base::Expected<void> runList(cli::Command& command, const Args& args);
base::Expected<void> runInfo(cli::Command& command, const Args& args);
base::Expected<void> runInstall(cli::Command& command, const Args& args);
base::Expected<void> runCheck(cli::Command& command, const Args& args);
base::Expected<void> runImport(cli::Command& command, const Args& args);
base::Expected<void> runSeal(cli::Command& command, const Args& args);

// The --os system when given, else the detected one.
base::Expected<osdetect::OSInfo> getOSInfo();

// One line on standard error when package folders of the registry's OS
// directory were left out for a broken manifest: how many, and where to learn why.
void reportSkipped(const registry::Registry& registry);

}  // namespace tolvik::cmd
