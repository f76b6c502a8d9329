/*
 * Runs an import end to end. Import checks the --os and --bundle names, lists the package files,
 * loads an optional baseline and reads every package. It then collects the packages into a set and
 * plans one target directory, or one per architecture that has packages, before touching disk.
 * Only when every target has been resolved and planned, and dryRun is off, does writeTarget hash
 * each file, call removeLeftovers and place each folder. Report is filled along the way: counts
 * and refusals from reading, merges, assumed names and directories from planning, and written,
 * unchanged or notOurs from writing.
 */
#include "importer/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "base/fs.h"
#include "base/path.h"
#include "base/sha256.h"
#include "importer/plan.h"
#include "importer/write.h"

namespace tolvik::importer {

namespace {

bool isPackageFile(const std::string& name) { return name.ends_with(".deb") || name.ends_with(".rpm"); }

// The package files named: files as given, and the .deb and .rpm files
// directly inside each directory, in name order.
base::Expected<std::vector<std::string>> packageFiles(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    struct stat status {};
    // stat follows symlinks. Any input that is not a directory is taken as given, whatever its
    // suffix.
    if (::stat(input.c_str(), &status) != 0) return std::unexpected(base::errnoError("stat " + input, errno));
    if (!S_ISDIR(status.st_mode)) {
      files.push_back(input);
      continue;
    }
    auto entries = base::readDir(input);
    if (!entries) return std::unexpected(entries.error());
    // Only non-directory entries with a .deb or .rpm suffix are taken, with no descent into
    // subdirectories.
    for (const base::DirEntry& entry : *entries)
      if (!entry.isDir && isPackageFile(entry.name)) files.push_back(base::joinPath(input, entry.name));
  }
  // Finding no package files is an error, in a dry run as well.
  if (files.empty()) return base::fail("没有找到 .deb 或 .rpm 文件");
  return files;
}

base::Expected<std::string> fileSum(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::errnoError("open " + path, errno));
  // The descriptor is closed whether hashing succeeded or not.
  auto sum = base::sha256Fd(fd, path);
  ::close(fd);
  return sum;
}

base::Expected<std::optional<Baseline>> loadBaseline(const std::optional<std::string>& path) {
  // No baseline path gives an empty optional, not an error.
  if (!path) return std::optional<Baseline>();
  auto text = base::readFile(*path);
  if (!text) return base::failWrap("读取基线 " + *path + " 失败: ", text.error());
  auto baseline = parseBaseline(*text);
  if (!baseline) return base::failWrap("读取基线 " + *path + " 失败: ", baseline.error());
  return std::optional<Baseline>(std::move(*baseline));
}

// A name used as one directory under the root: no "/", not "." or "..".
bool isPathElement(const std::string& name) {
  // Names with the ".tolvik-import-" prefix are refused as well, so --os and --bundle can never
  // take that prefix.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && !name.starts_with(".tolvik-import-");
}

base::Expected<void> makeDir(const std::string& path) {
  // EEXIST is accepted, so an existing directory is reused.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(base::errnoError("mkdir " + path, errno));
  return {};
}

// One OS directory to write and the plan for it.
struct Target {
  std::string osDir;
  std::string prefix;  // put before folder names in the report: "" or "OSDIR/"
  PackageSet set;
  Plan plan;
};

// The set as machines of one architecture see it: their files and the
// architecture-independent ones.
PackageSet forArch(const PackageSet& set, std::string_view arch) {
  PackageSet mine;
  for (const Unit& unit : set.units) {
    Unit kept = unit;
    // A unit for arm64 with one amd64 file and one "all" file keeps only the "all" file. A unit
    // left with no files is dropped.
    std::erase_if(kept.files, [&](const PackageMeta& meta) {
      const std::string its = tolvikArch(meta.family, meta.arch);
      return its != arch && its != "all";
    });
    if (!kept.files.empty()) mine.units.push_back(std::move(kept));
  }
  return mine;
}

base::Expected<void> writeTarget(const Target& target, Report& report) {
  std::map<std::string, std::string> sums;
  // Every file is hashed before any directory is created, so an unreadable package leaves this
  // target's directory untouched.
  for (const Unit& unit : target.set.units)
    for (const PackageMeta& meta : unit.files) {
      auto sum = fileSum(meta.path);
      if (!sum) return std::unexpected(sum.error());
      sums[meta.path] = *sum;
    }
  if (auto made = makeDir(target.osDir); !made) return made;
  if (auto cleaned = removeLeftovers(target.osDir); !cleaned) return cleaned;
  for (const Folder& folder : target.plan.folders) {
    auto placed = placeFolder(target.osDir, folderContent(folder, target.set, sums));
    if (!placed) return base::failWrap("写入软件包文件夹 " + folder.name + " 失败: ", placed.error());
    // Any outcome other than Written or Unchanged is filed under notOurs.
    auto& list = *placed == Outcome::Written     ? report.written
                 : *placed == Outcome::Unchanged ? report.unchanged
                                                 : report.notOurs;
    list.push_back(target.prefix + folder.name);
  }
  return {};
}

// Resolves and plans every target before anything is written, so that an
// error in one leaves all of them untouched.
base::Expected<std::vector<Target>> planTargets(const Request& request, PackageSet set,
                                                const std::optional<Baseline>& baseline, Report& report) {
  std::vector<Target> targets;
  if (!request.archDirs) {
    // Without archDirs there is one target, ROOT/OS, and its folder names get no prefix.
    targets.push_back({base::joinPath(request.root, request.os), "", std::move(set), {}});
  } else {
    for (const char* arch : {"amd64", "arm64"}) {
      PackageSet mine = forArch(set, arch);
      const std::string name = request.os + "-" + arch;
      // A target ROOT/OS-amd64 gets the prefix "OS-amd64/" and is skipped when no unit has files
      // for that architecture.
      if (!mine.units.empty()) targets.push_back({base::joinPath(request.root, name), name + "/", std::move(mine), {}});
    }
  }
  std::set<std::string> assumed;
  for (Target& target : targets) {
    auto resolution = resolveSet(target.set, baseline);
    if (!resolution) return std::unexpected(resolution.error());
    target.plan = planFolders(target.set, *resolution, request.bundle);
    for (auto merged : target.plan.merged) {
      // Only the first name of each merged group gets the target prefix.
      merged.front() = target.prefix + merged.front();
      report.merged.push_back(std::move(merged));
    }
    // A std::set removes names assumed by both targets and sorts them.
    assumed.insert(resolution->assumed.begin(), resolution->assumed.end());
    report.osDirs.push_back(target.osDir);
  }
  report.assumed.assign(assumed.begin(), assumed.end());
  return targets;
}

base::Expected<void> checkNames(const Request& request) {
  if (!isPathElement(request.os)) return base::fail("--os 的值不能用作目录名: " + request.os);
  if (request.bundle && !isPathElement(*request.bundle))
    return base::fail("--bundle 的值不能用作目录名: " + *request.bundle);
  return {};
}

}  // namespace

base::Expected<Report> Import(const Request& request) {
  if (auto named = checkNames(request); !named) return std::unexpected(named.error());
  auto paths = packageFiles(request.inputs);
  if (!paths) return std::unexpected(paths.error());
  auto baseline = loadBaseline(request.baselinePath);
  if (!baseline) return std::unexpected(baseline.error());
  std::vector<PackageMeta> read;
  for (const std::string& path : *paths) {
    auto meta = ReadPackage(path);
    if (!meta) return std::unexpected(meta.error());
    read.push_back(std::move(*meta));
  }
  auto set = collectSet(std::move(read));
  if (!set) return std::unexpected(set.error());
  Report report;
  // This counts every file named, taken before collectSet.
  report.files = paths->size();
  report.refused = set->refused;
  auto targets = planTargets(request, std::move(*set), *baseline, report);
  if (!targets) return std::unexpected(targets.error());
  // A dry run lists every planned folder as written, without hashing or touching disk.
  if (request.dryRun) {
    for (const Target& target : *targets)
      for (const Folder& folder : target.plan.folders) report.written.push_back(target.prefix + folder.name);
    return report;
  }
  // The root comes first because writeTarget creates the OS directories inside it.
  if (auto made = makeDir(request.root); !made) return std::unexpected(made.error());
  for (const Target& target : *targets)
    if (auto written = writeTarget(target, report); !written) return std::unexpected(written.error());
  return report;
}

}  // namespace tolvik::importer
