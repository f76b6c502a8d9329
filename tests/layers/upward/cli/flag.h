// A cli header that includes only its own module.
#include "cli/command.h"
