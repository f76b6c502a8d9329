#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "installer/package_env.h"
#include "osdetect/osinfo.h"
#include "registry/package.h"
#include "registry/registry.h"
#include "trust/sumlist.h"

namespace tolvik::installer {

// The outcome of installing one package.
struct Result {
  std::string Name;
  bool Success = false;
  std::int64_t Duration = 0;  // nanoseconds, monotonic clock
  // When the script itself failed without the verbose option: the end of its
  // stdout and stderr together (see outputTail). Empty in every other case, so
  // that a run of any length keeps little per package.
  std::string Output;
  std::optional<base::Error> Err;  // absent on success
  // SHA-256 of the manifest and the script as they ran; empty in a dry run
  // or when the file could not be read.
  std::string ManifestSha256;
  std::string ScriptSha256;
  // The signal that interrupted the run while this package's steps ran (see
  // base::ProcessResult::interrupt); 0 when none did.
  int Interrupt = 0;
};

// What a failed script leaves in its Result: its last 20 lines, at most 4 KiB.
std::string outputTail(std::string_view output);

// Why a package failed when the run was interrupted by `signal` and none of
// its steps failed: "安装被中断 (SIGINT)".
std::string interruptReason(int signal);
// The closing error of a run interrupted by `signal`: interruptReason, exit status 128 + signal.
base::Error interruptError(int signal);

// What one install run did: the summary, the report, the history and the
// exit status are all made from this one value.
struct Batch {
  std::vector<const registry::Package*> order;  // the install order
  // One per package started, in order: order[results.size()..] were not started.
  std::vector<Result> results;
  int interruptSignal = 0;  // the signal that interrupted the run; 0 when it ran to its end
  // The run's closing error, with the exit status it ends with; none when
  // every package succeeded.
  base::Expected<void> outcome;
};

// The options of one install run and the system it installs on.
struct Engine {
  std::string packagesDir;
  bool verbose = false;
  bool dryRun = false;
  const osdetect::OSInfo& osInfo;  // not owned
  // Called about four times a second while a step has run for more than 2 s.
  std::function<void()> whileStepRuns;
  // The list the packages root was verified against, when it was: the real
  // run then stages every package it will run (see Staging) before the first
  // one starts, and runs them from there. Not owned.
  const trust::VerifiedMedium* medium = nullptr;

  // Installs the packages of an install order, each with progress and
  // outcome lines, and prints the summary. The outcome fails when any package
  // failed ("N 个软件包安装失败"). An interrupt (SIGINT, SIGQUIT, SIGTERM,
  // SIGHUP) lets the running step end, starts nothing more and fails with
  // interruptError. With a verified medium a package that cannot be staged
  // fails the run before anything runs.
  Batch InstallAll(std::vector<const registry::Package*> order) const;
  // Prints the summary block of a batch and gives its closing error: "N
  // 个软件包安装失败" when any failed; after an interrupt it names the
  // signal and the packages not started, and gives interruptError.
  base::Expected<void> printSummary(const Batch& batch) const;

  // Pre-install commands, script, post-install commands; every failure is in the Result.
  // On a styled terminal, a step that runs long shows the elapsed time below the progress line.
  Result installOne(const registry::Package& pkg) const;
  // installOne without the elapsed-time line.
  Result installSteps(const registry::Package& pkg) const;
  // Makes the script executable and runs it with bash in the package folder.
  // The output is captured unless verbose; it is returned also on failure.
  base::ProcessResult runScript(const registry::Package& pkg) const;
  // Runs each line with `bash -c` in `dir`, stopping at the first failure
  // ("命令 [LINE] 执行失败: REASON") or interrupt; in dry-run mode only lists
  // them. The result is that of the last line run.
  base::ProcessResult runCommands(std::string_view phase, const std::vector<std::string>& lines,
                                  const std::string& dir, const EnvVars& extra) const;
};

Engine NewEngine(std::string packagesDir, bool verbose, bool dryRun, const osdetect::OSInfo& osInfo);

}  // namespace tolvik::installer
