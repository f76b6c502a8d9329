#pragma once

#include <optional>
#include <string_view>

#include "registry/outline.h"

namespace tolvik::registry {

// The outline of a manifest written in the plain block style nearly every
// manifest uses (keys at the start of a line, one-line scalars, one-line
// lists in brackets, one level of indented lists or mappings under a key),
// read without libyaml: the same outline libyaml's events give, or nullopt
// for any text outside that style, valid or not, which libyaml then reads.
std::optional<Outline> readPlainOutline(std::string_view bytes);

}  // namespace tolvik::registry
