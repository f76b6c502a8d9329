#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// A small command-line library: commands, options, parsing, help texts.
// It knows nothing of the program built on it.
namespace tolvik::cli {

class Command;

using Handler = std::function<base::Expected<void>(Command&, const std::vector<std::string>&)>;

class Command {
 public:
  // Value of this command's switch `name` (its own or inherited); fails when
  // no such switch exists.
  base::Expected<bool> boolFlag(std::string_view name) const;

  // (The rest of the class is built by the command-line library.)
};

}  // namespace tolvik::cli
