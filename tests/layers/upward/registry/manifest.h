// A registry header: base is below it, cli is beside it.
#include "base/error.h"
#include "cli/flag.h"
