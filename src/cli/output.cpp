/*
 * Flushes standard output, then writes the text to standard error and flushes that.
 */
#include "cli/output.h"

#include <cstdio>

#include "base/style.h"

namespace tolvik::cli {

void printError(std::string_view text) {
  base::flushOutput();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tolvik::cli
