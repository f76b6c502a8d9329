#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "installer/environment.h"
#include "osdetect/osinfo.h"
#include "registry/package.h"
#include "registry/registry.h"

namespace tolvik::installer {

// The outcome of installing one package.
struct Result {
  std::string Name;
  bool Success = false;
  std::int64_t Duration = 0;  // nanoseconds, monotonic clock
  // The script's stdout and stderr together, when it ran without the verbose
  // option and either everything succeeded or the script itself failed.
  std::string Output;
  std::optional<base::Error> Err;  // absent on success
};

// The options of one install run and the system it installs on.
struct Engine {
  std::string packagesDir;
  bool verbose = false;
  bool dryRun = false;
  const osdetect::OSInfo& osInfo;  // not owned
  // When set, InstallAll leaves the install order and the results here for
  // the install report.
  struct Record {
    std::vector<std::string> order;
    std::vector<Result> results;
  }* record = nullptr;

  // Orders `names` by their dependencies, installs each with progress and
  // outcome lines, and prints the summary. Fails when resolution fails or
  // any package failed ("N 个软件包安装失败").
  base::Expected<void> InstallAll(const registry::Registry& registry, const std::vector<std::string>& names) const;
  // Prints the summary block; fails with "N 个软件包安装失败" when any failed.
  base::Expected<void> printSummary(const std::vector<Result>& results) const;

  // Pre-install commands, script, post-install commands; every failure is in the Result.
  Result installOne(const registry::Package& pkg) const;
  // Makes the script executable and runs it with bash in the package folder.
  // The output is captured unless verbose; it is returned also on failure.
  base::ProcessResult runScript(const registry::Package& pkg) const;
  // Runs each line with `bash -c` in `dir`, stopping at the first failure
  // ("命令 [LINE] 执行失败: REASON"); in dry-run mode only lists them.
  base::Expected<void> runCommands(std::string_view phase, const std::vector<std::string>& lines,
                                   const std::string& dir, const EnvVars& extra) const;
};

Engine NewEngine(std::string packagesDir, bool verbose, bool dryRun, const osdetect::OSInfo& osInfo);

}  // namespace tolvik::installer
