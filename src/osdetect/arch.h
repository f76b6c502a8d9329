#pragma once

#include <string>
#include <string_view>

// Architecture names and the facts of the build.
namespace tolvik::osdetect {

// The program's name for an architecture: "x86_64" -> "amd64", "aarch64" -> "arm64"...;
// unknown names come back unchanged.
std::string normalizeArch(std::string_view arch);

// Operating system and architecture the program was compiled for, as the
// compiler names them ("linux", "x86_64").
std::string_view buildOSName();
std::string_view buildArchName();

}  // namespace tolvik::osdetect
