// Feeds arbitrary bytes to the manifest decoder. Beyond the sanitizers, checks
// that decoding is deterministic and never sets what a manifest cannot set,
// that the marked decoding agrees with it, and that the reference decoder
// gives the same record, marks and error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reference_manifest.h"
#include "registry/manifest.h"

namespace {

using tolvik::registry::DecodedManifest;
using tolvik::registry::ManifestError;
using tolvik::registry::Mark;

bool same(const Mark& a, const Mark& b) { return a.line == b.line && a.column == b.column; }

template <typename Named>
bool sameNamed(const Named& a, const Named& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || !same(a[i].second, b[i].second)) return false;
  }
  return true;
}

bool same(const std::expected<DecodedManifest, ManifestError>& a,
          const std::expected<DecodedManifest, ManifestError>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) {
    return a.error().what == b.error().what && a.error().detail == b.error().detail &&
           same(a.error().mark, b.error().mark);
  }
  const tolvik::registry::Package& p = a->package;
  const tolvik::registry::Package& q = b->package;
  if (p.Name != q.Name || p.Version != q.Version || p.Description != q.Description || p.Author != q.Author ||
      p.Homepage != q.Homepage || p.InstallDir != q.InstallDir || p.ScriptPath != q.ScriptPath ||
      p.Dependencies != q.Dependencies || p.PostInstall != q.PostInstall || p.PreInstall != q.PreInstall ||
      p.EnvVars != q.EnvVars || p.Tags != q.Tags || p.Checksum != q.Checksum) {
    return false;
  }
  const auto& m = a->marks;
  const auto& n = b->marks;
  if (m.dependencies.size() != n.dependencies.size()) return false;
  for (std::size_t i = 0; i < m.dependencies.size(); ++i) {
    if (!same(m.dependencies[i], n.dependencies[i])) return false;
  }
  return sameNamed(m.keys, n.keys) && sameNamed(m.envVars, n.envVars) && sameNamed(m.withNUL, n.withNUL);
}

}  // namespace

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
  if (!same(marked, tolvik::registry::reference::decodeManifestMarked(bytes))) __builtin_trap();
  if (!first) return 0;
  if (marked->marks.dependencies.size() != first->Dependencies.size()) __builtin_trap();
  if (marked->marks.envVars.size() != first->EnvVars.size()) __builtin_trap();
  const tolvik::registry::Package& pkg = *first;
  if (pkg.Available || !pkg.AbsDir.empty() || !pkg.AbsScript.empty()) __builtin_trap();
  if (pkg.Name != second->Name || pkg.EnvVars != second->EnvVars || pkg.Dependencies != second->Dependencies)
    __builtin_trap();
  return 0;
}
