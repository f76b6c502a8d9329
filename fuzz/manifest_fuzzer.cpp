// Feeds arbitrary bytes to the manifest decoder. Beyond the sanitizers, checks
// that decoding is deterministic and never sets what a manifest cannot set,
// and that the marked decoding agrees with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = tolvik::registry::decodeManifest(bytes);
  const auto second = tolvik::registry::decodeManifest(bytes);
  if (first.has_value() != second.has_value()) __builtin_trap();
  // The marked decoding agrees, and its marks fit what was decoded: a report
  // reads the mark of each dependency by its index.
  const auto marked = tolvik::registry::decodeManifestMarked(bytes);
  if (marked.has_value() != first.has_value()) __builtin_trap();
  if (!marked && marked.error().message() != first.error().message()) __builtin_trap();
  if (!first) return 0;
  if (marked->marks.dependencies.size() != first->Dependencies.size()) __builtin_trap();
  if (marked->marks.envVars.size() != first->EnvVars.size()) __builtin_trap();
  const tolvik::registry::Package& pkg = *first;
  if (pkg.Available || !pkg.AbsDir.empty() || !pkg.AbsScript.empty()) __builtin_trap();
  if (pkg.Name != second->Name || pkg.EnvVars != second->EnvVars || pkg.Dependencies != second->Dependencies)
    __builtin_trap();
  return 0;
}
