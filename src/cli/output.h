#pragma once

#include <string_view>

namespace tolvik::cli {

// Writes to standard error after flushing standard output, so that the two
// streams keep their order on a terminal.
void printError(std::string_view text);

}  // namespace tolvik::cli
