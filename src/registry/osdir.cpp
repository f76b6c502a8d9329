#include "registry/osdir.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace tolvik::registry {
namespace {

// Name endings that tie an OS directory to one architecture, with the
// architecture in the program's own naming.
struct ArchSuffix {
  std::string_view suffix;
  std::string_view arch;
};

constexpr ArchSuffix archSuffixes[] = {
    {"-amd64", "amd64"},
    {"-x86_64", "amd64"},
    {"-arm64", "arm64"},
    {"-aarch64", "arm64"},
};

// A name split into the part that names the system and the architecture its
// ending names; `arch` is empty for a name without such an ending.
struct QualifiedName {
  std::string base;
  std::string_view arch;
};

QualifiedName splitArch(const std::string& name) {
  const std::string lower = base::toLower(name);
  for (const ArchSuffix& entry : archSuffixes) {
    // A name that is nothing but the ending names no system.
    if (lower.size() > entry.suffix.size() && lower.ends_with(entry.suffix)) {
      return {name.substr(0, name.size() - entry.suffix.size()), entry.arch};
    }
  }
  return {name, {}};
}

// A directory that may serve the system: its name as listed and the name it
// is matched by.
struct Candidate {
  std::string dirName;
  std::string matchName;
};

// The directories (not links to one) that fit `arch`: those qualified with it
// first, known by the name without the ending, then the unqualified ones;
// each group in listing order. Directories of another architecture are left out.
std::vector<Candidate> candidatesFor(const std::vector<base::DirEntry>& entries, std::string_view arch) {
  std::vector<Candidate> qualified;
  std::vector<Candidate> plain;
  for (const base::DirEntry& entry : entries) {
    if (!entry.isDir) continue;
    QualifiedName name = splitArch(entry.name);
    if (name.arch.empty()) {
      plain.push_back({entry.name, entry.name});
    } else if (name.arch == arch) {
      qualified.push_back({entry.name, std::move(name.base)});
    }
  }
  qualified.insert(qualified.end(), plain.begin(), plain.end());
  return qualified;
}

// The first candidate whose lower-cased name begins the lower-cased ID, or
// begins with it. An empty ID begins every name and so fits none.
const Candidate* firstPrefixFit(const std::vector<Candidate>& candidates, const std::string& id) {
  if (id.empty()) return nullptr;
  const std::string lowerID = base::toLower(id);
  for (const Candidate& candidate : candidates) {
    const std::string lower = base::toLower(candidate.matchName);
    if (lowerID.starts_with(lower) || lower.starts_with(lowerID)) return &candidate;
  }
  return nullptr;
}

// The candidate MatchesID picks, by the names the candidates are matched by.
const Candidate* matchedByID(const std::vector<Candidate>& candidates, const osdetect::OSInfo& info) {
  std::vector<std::string> names;
  names.reserve(candidates.size());
  for (const Candidate& candidate : candidates) names.push_back(candidate.matchName);
  const std::string matched = info.MatchesID(names);
  if (matched.empty()) return nullptr;
  // MatchesID returns the first candidate that fits as written, so the first
  // exact equal is the one it picked.
  for (const Candidate& candidate : candidates) {
    if (candidate.matchName == matched) return &candidate;
  }
  return nullptr;
}

}  // namespace

base::Expected<std::optional<OSDirChoice>> findOSDir(const std::string& packagesDir, const osdetect::OSInfo& info) {
  auto entries = base::readDir(packagesDir);
  if (!entries) return std::unexpected(entries.error());
  // An identifier that ends in an architecture (an --os value such as
  // kylin-v10-arm64) asks for that architecture's directory; otherwise the
  // machine's architecture decides.
  const QualifiedName id = splitArch(info.ID);
  const std::vector<Candidate> candidates = candidatesFor(*entries, id.arch.empty() ? info.Arch : id.arch);
  osdetect::OSInfo unqualified = info;
  unqualified.ID = id.base;
  const Candidate* chosen = matchedByID(candidates, unqualified);
  if (chosen == nullptr) chosen = firstPrefixFit(candidates, id.base);
  if (chosen == nullptr) return std::nullopt;
  return OSDirChoice{chosen->dirName, base::joinPath(packagesDir, chosen->dirName)};
}

}  // namespace tolvik::registry
