// A base file that reaches up into the registry.
#include <string>

#include "registry/manifest.h"
