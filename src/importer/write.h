#pragma once

#include <string>

#include "base/error.h"
#include "importer/content.h"

namespace tolvik::importer {

enum class Outcome { Written, Unchanged, NotOurs };

// Puts `content` at `osDir`/NAME: a folder that holds exactly these bytes is
// left alone; one that import did not make is never touched (NotOurs);
// otherwise the folder is written beside its place and swapped in, so a
// failure leaves the old folder whole and no half-written one.
base::Expected<Outcome> placeFolder(const std::string& osDir, const FolderContent& content);

// Whether `folder` is one import made (its manifest starts with the marker).
bool madeByImport(const std::string& folder);

// Removes what an interrupted import left beside its folders in `osDir`.
base::Expected<void> removeLeftovers(const std::string& osDir);

}  // namespace tolvik::importer
