// Placeholder so the program links while the install command is being written.
#include "cmd/commands.h"

namespace tolvik::cmd {

base::Expected<void> runInstall(cli::Command&, const Args&) { return base::fail("not built yet"); }

}  // namespace tolvik::cmd
