// Placeholder so the program links while the detect command is being written.
#include "cmd/commands.h"

namespace tolvik::cmd {

base::Expected<void> runDetect(cli::Command&, const Args&) { return base::fail("not built yet"); }

}  // namespace tolvik::cmd
