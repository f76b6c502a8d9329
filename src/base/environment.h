#pragma once

#include <string>
#include <vector>

// Environments as lists of NAME=VALUE entries.
namespace tolvik::base {

// The tool's own environment, in order.
std::vector<std::string> currentEnvironment();
// Keeps only the last entry of each name (text up to the first "="), order kept.
std::vector<std::string> dedupEnvironment(const std::vector<std::string>& env);

}  // namespace tolvik::base
