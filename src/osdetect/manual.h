#pragma once

#include <string_view>

#include "osdetect/osinfo.h"

// The system named by hand with --os.
namespace tolvik::osdetect {

// Builds the description from an --os value; never fails.
OSInfo ParseManual(std::string_view text);

}  // namespace tolvik::osdetect
