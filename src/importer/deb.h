#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "importer/meta.h"

namespace tolvik::importer {

// Reads a .deb: the ar archive, its control.tar.{gz,xz,zst,} member and the
// `control` file in it.
base::Expected<PackageMeta> readDeb(const std::string& path);

// The fields of a control file (Package, Version, Architecture, Description,
// Depends, Pre-Depends, Provides) into `meta`; fails when a required one is missing.
base::Expected<void> parseDebControl(std::string_view text, PackageMeta& meta);

// "a (>= 1) | b, c:any" into dependency groups; architecture qualifiers,
// restriction lists "[...]" and build profiles "<...>" are dropped.
base::Expected<std::vector<Alternatives>> parseDebRelations(std::string_view text);

}  // namespace tolvik::importer
