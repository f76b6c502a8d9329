#pragma once

namespace tolvik::cmd {

// Runs the command tree over the process arguments; ends the process with
// status 1 after reporting an error, else returns.
void Execute(int argc, char** argv);

}  // namespace tolvik::cmd
