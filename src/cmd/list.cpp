// Placeholder so the program links while the report commands are being written.
#include "cmd/commands.h"

namespace tolvik::cmd {

base::Expected<osdetect::OSInfo> getOSInfo() { return base::fail("not built yet"); }
base::Expected<void> runList(cli::Command&, const Args&) { return base::fail("not built yet"); }
base::Expected<void> runInfo(cli::Command&, const Args&) { return base::fail("not built yet"); }

}  // namespace tolvik::cmd
