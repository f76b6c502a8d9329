#include "cmd/package_candidates.h"

#include <algorithm>

#include "base/fs.h"
#include "base/quote.h"
#include "base/text.h"
#include "registry/registry.h"

namespace tolvik::cmd {

namespace {

// The packages of the registry for the typed line, minus `typedNames`
// (compared as the registry keys them, in lower case); none when the system
// cannot be told or the registry cannot be read.
cli::Candidates packageCandidates(const Args& typedNames) {
  auto info = getOSInfo();
  if (!info) return {};
  auto registry = registry::Load(packagesDir, *info, registry::Availability::skip);
  if (!registry) return {};
  cli::Candidates candidates;
  for (const registry::Package* package : registry->List()) {
    bool typed =
        std::ranges::any_of(typedNames, [&](const std::string& name) { return base::toLower(name) == package->Name; });
    // The shell shows the description in its menu: written visibly like
    // everywhere else. The value is what the shell inserts, so it stays.
    if (!typed)
      candidates.items.push_back({package->Name, base::visible(package->Version + " " + package->Description)});
  }
  return candidates;
}

}  // namespace

cli::Candidates completePackagesRoot(std::string_view) {
  cli::Candidates candidates;
  candidates.directories = true;
  return candidates;
}

cli::Candidates completeOSNames(std::string_view) {
  auto entries = base::readDir(packagesDir);
  if (!entries) return {};
  cli::Candidates candidates;
  for (const auto& entry : *entries) {
    if (entry.isDir) candidates.items.push_back({entry.name, ""});
  }
  return candidates;
}

cli::Candidates completeInstallNames(const cli::Command&, const Args& args, std::string_view) {
  return packageCandidates(args);
}

cli::Candidates completeInfoName(const cli::Command&, const Args& args, std::string_view) {
  if (!args.empty()) return {};
  return packageCandidates({});
}

}  // namespace tolvik::cmd
