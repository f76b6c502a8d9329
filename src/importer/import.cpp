#include "importer/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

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
    if (::stat(input.c_str(), &status) != 0) return std::unexpected(base::errnoError("stat " + input, errno));
    if (!S_ISDIR(status.st_mode)) {
      files.push_back(input);
      continue;
    }
    auto entries = base::readDir(input);
    if (!entries) return std::unexpected(entries.error());
    for (const base::DirEntry& entry : *entries)
      if (!entry.isDir && isPackageFile(entry.name)) files.push_back(base::joinPath(input, entry.name));
  }
  if (files.empty()) return base::fail("没有找到 .deb 或 .rpm 文件");
  return files;
}

base::Expected<std::string> fileSum(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::errnoError("open " + path, errno));
  auto sum = base::sha256Fd(fd, path);
  ::close(fd);
  return sum;
}

base::Expected<std::optional<Baseline>> loadBaseline(const std::optional<std::string>& path) {
  if (!path) return std::optional<Baseline>();
  auto text = base::readFile(*path);
  if (!text) return base::failWrap("读取基线 " + *path + " 失败: ", text.error());
  auto baseline = parseBaseline(*text);
  if (!baseline) return base::failWrap("读取基线 " + *path + " 失败: ", baseline.error());
  return std::optional<Baseline>(std::move(*baseline));
}

// A name used as one directory under the root: no "/", not "." or "..".
bool isPathElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && !name.starts_with(".tolvik-import-");
}

base::Expected<void> makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(base::errnoError("mkdir " + path, errno));
  return {};
}

base::Expected<void> writeFolders(const Plan& plan, const PackageSet& set, Report& report) {
  std::map<std::string, std::string> sums;
  for (const Unit& unit : set.units)
    for (const PackageMeta& meta : unit.files) {
      auto sum = fileSum(meta.path);
      if (!sum) return std::unexpected(sum.error());
      sums[meta.path] = *sum;
    }
  for (const Folder& folder : plan.folders) {
    auto placed = placeFolder(report.osDir, folderContent(folder, set, sums));
    if (!placed) return base::failWrap("写入软件包文件夹 " + folder.name + " 失败: ", placed.error());
    auto& list = *placed == Outcome::Written     ? report.written
                 : *placed == Outcome::Unchanged ? report.unchanged
                                                 : report.notOurs;
    list.push_back(folder.name);
  }
  return {};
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
  auto resolution = resolveSet(*set, *baseline);
  if (!resolution) return std::unexpected(resolution.error());
  const Plan plan = planFolders(*set, *resolution, request.bundle);
  Report report{base::joinPath(request.root, request.os),
                paths->size(),
                {},
                {},
                {},
                plan.merged,
                resolution->assumed,
                set->refused};
  if (request.dryRun) {
    for (const Folder& folder : plan.folders) report.written.push_back(folder.name);
    return report;
  }
  for (const std::string& dir : {request.root, report.osDir})
    if (auto made = makeDir(dir); !made) return std::unexpected(made.error());
  if (auto cleaned = removeLeftovers(report.osDir); !cleaned) return std::unexpected(cleaned.error());
  if (auto written = writeFolders(plan, *set, report); !written) return std::unexpected(written.error());
  return report;
}

}  // namespace tolvik::importer
