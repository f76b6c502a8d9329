#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvik::cli {

// One completion candidate: the word and an optional one-line description.
struct Candidate {
  std::string value;
  std::string description;
};

struct Candidates {
  std::vector<Candidate> items;
  bool directories = false;  // let the shell complete directory names instead
};

// Candidates for the value of an option, given what is typed so far.
using ValueCompleter = std::function<Candidates(std::string_view typed)>;

// A command-line option: "--name", optionally "-x", holding a text or a switch.
struct Option {
  std::string name;  // long name, without "--"
  char shorthand = 0;
  bool isSwitch = false;
  std::string defaultValue;  // text options only
  std::string help;
  std::string* textTarget = nullptr;  // where a text value is also stored
  bool* switchTarget = nullptr;       // where a switch value is also stored
  ValueCompleter completer;
  // Left out of help texts (which stay as they are) but parsed and completed.
  bool hidden = false;

  std::string value;  // current value; "true"/"false" for switches
  bool changed = false;

  // Stores a value typed on the command line. A switch accepts only
  // 1 t T TRUE true True and 0 f F FALSE false False.
  base::Expected<void> set(std::string_view text);
  // Puts the default value back (on the option and its target).
  void reset();
  bool isOn() const { return value == "true"; }
  // "-p, --packages-dir" when there is a short form, else "--os".
  std::string displayName() const;
};

// The switch value a text stands for, if it is one of the accepted forms.
std::optional<bool> parseSwitchValue(std::string_view text);

}  // namespace tolvik::cli
