#pragma once

// The checks of what a manifest hands on without it being seen: variables
// that change how bash and the loader behave, values the environment cannot
// carry, and texts that cannot be shown as they are written.
#include "check/folder.h"

namespace tolvik::check {

// env_vars that run code outside the reviewed commands and script, or that
// make every step fail.
void inspectEnvironment(Folder& folder);
// Manifest texts and the folder name holding control characters (or bytes
// that are not UTF-8), which tolvik shows in their escaped form.
void inspectTexts(Folder& folder);

}  // namespace tolvik::check
