#include "installer/engine.h"

#include <chrono>
#include <cstring>

#include "base/environment.h"
#include "base/fs.h"
#include "base/lookpath.h"
#include "base/process.h"
#include "base/quote.h"
#include "base/sha256.h"
#include "base/style.h"
#include "base/text.h"
#include "installer/elapsed.h"
#include "installer/scriptmode.h"
#include "installer/stillthere.h"

namespace tolvik::installer {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nanosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// bash as found on the tool's own search path. Spawning by that absolute path
// means an env_vars PATH cannot change which bash runs. When it is not found,
// the bare name makes the runner report the failed lookup.
std::string bashProgram() { return base::lookPath("bash").value_or("bash"); }

// A step shows no sign of life during its first seconds: most end by then.
constexpr std::chrono::seconds quietStart{2};

// What a failed script shows of its output. Capturing keeps no more than this.
constexpr std::size_t tailLines = 20;
constexpr std::size_t tailBytes = 4096;

base::ProcessResult runBash(std::vector<std::string> args, const std::string& dir, std::vector<std::string> env,
                            base::Output output, const std::function<void()>& whileRunning) {
  base::ProcessRequest request;
  request.step = true;
  request.captureLimit = tailBytes;
  if (whileRunning) {
    request.whileWaiting = [&whileRunning, stepStart = Clock::now()] {
      if (Clock::now() - stepStart > quietStart) whileRunning();
    };
  }
  request.program = bashProgram();
  request.args = std::move(args);
  request.dir = dir;
  request.env = std::move(env);
  request.stdoutMode = output;
  request.stderrMode = output;
  return base::runProcess(request);
}

// The SHA-256 of a file, or "" when it cannot be read.
std::string fileSha256(const std::string& path) {
  auto bytes = base::readFile(path);
  return bytes ? base::sha256Hex(*bytes) : "";
}

// What the history keeps of a package's manifest and script, taken as it starts.
void noteDigests(const registry::Package& pkg, Result& result) {
  if (auto manifest = registry::readManifestFile(pkg.AbsDir)) result.ManifestSha256 = base::sha256Hex(manifest->bytes);
  result.ScriptSha256 = fileSha256(pkg.AbsScript);
}

// What a dry run with -v shows besides the commands: every variable the
// manifest hands the package's steps, in name order, as the steps get it.
void showEnvironment(const EnvVars& vars) {
  for (const auto& [name, value] : vars) {
    base::printNotice(base::Style::Yellow, "    [dry-run] 环境变量: " + base::visible(name + "=" + value));
  }
}

}  // namespace

std::string outputTail(std::string_view output) { return base::lastLines(output, tailLines, tailBytes); }

std::string interruptReason(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return "安装被中断 (SIG" + std::string(abbreviation != nullptr ? abbreviation : std::to_string(signal)) + ")";
}

base::Error interruptError(int signal) { return base::Error(interruptReason(signal), 128 + signal); }

Engine NewEngine(std::string packagesDir, bool verbose, bool dryRun, const osdetect::OSInfo& osInfo) {
  return Engine{std::move(packagesDir), verbose, dryRun, osInfo, {}, nullptr};
}

Result Engine::installOne(const registry::Package& pkg) const {
  if (verbose || !base::stylesEnabled()) return installSteps(pkg);
  ElapsedLine line(Clock::now());
  Engine watched = *this;
  watched.whileStepRuns = [&line] { line.update(); };
  Result result = watched.installSteps(pkg);
  line.erase();
  return result;
}

Result Engine::installSteps(const registry::Package& pkg) const {
  const auto start = Clock::now();
  Result result;
  result.Name = pkg.Name;
  auto failed = [&](base::Error err, std::string output = {}) {
    result.Duration = nanosecondsSince(start);
    result.Output = std::move(output);
    result.Err = std::move(err);
    return result;
  };

  if (!pkg.Available) {
    result.Err = base::Error("安装包目录或脚本不存在: " + pkg.AbsDir);
    return result;
  }
  if (auto present = checkFolderPresent(pkg.AbsDir, packagesDir); !present) return failed(std::move(present.error()));
  if (auto file = checkScriptIsFile(pkg.AbsScript); !file) return failed(std::move(file.error()));
  if (!dryRun) noteDigests(pkg, result);
  if (auto names = checkEnvNames(pkg.EnvVars); !names) return failed(std::move(names.error()));
  if (dryRun && verbose) showEnvironment(pkg.EnvVars);
  // A step that failed fails the package with its reason; one during which
  // the run was interrupted, even if it succeeded, ends it as interrupted.
  auto stepFailed = [&](base::ProcessResult& step, std::string_view prefix) -> std::optional<Result> {
    result.Interrupt = step.interrupt;
    if (step.error && prefix.empty()) return failed(std::move(*step.error), std::move(step.output));
    if (step.error) return failed(base::Error::wrap(prefix, std::move(*step.error)));
    if (step.interrupt != 0) return failed(base::Error(interruptReason(step.interrupt)));
    return std::nullopt;
  };
  auto pre = runCommands("pre_install", pkg.PreInstall, pkg.AbsDir, pkg.EnvVars);
  if (auto stopped = stepFailed(pre, "前置命令失败: ")) return *stopped;
  if (dryRun) {
    if (auto mode = prepareScriptMode(pkg.AbsScript, packagesDir, true); !mode) return failed(std::move(mode.error()));
    base::printNotice(base::Style::Yellow, "    [dry-run] 将执行: bash " + base::visible(pkg.AbsScript));
    // With -v the review is complete: the post-install lines are listed too
    // (a dry run only lists them, which cannot fail).
    if (verbose) (void)runCommands("post_install", pkg.PostInstall, pkg.AbsDir, pkg.EnvVars);
  } else {
    auto script = runScript(pkg);
    script.output = outputTail(script.output);
    if (auto stopped = stepFailed(script, "")) return *stopped;
    auto post = runCommands("post_install", pkg.PostInstall, pkg.AbsDir, pkg.EnvVars);
    if (auto stopped = stepFailed(post, "后置命令失败: ")) return *stopped;
  }
  result.Success = true;
  result.Duration = nanosecondsSince(start);
  return result;
}

base::ProcessResult Engine::runScript(const registry::Package& pkg) const {
  if (auto mode = prepareScriptMode(pkg.AbsScript, packagesDir, false); !mode) return {"", std::move(mode.error())};
  auto env = scriptEnvironment(base::currentEnvironment(), pkg, osInfo);
  return runBash({pkg.AbsScript}, pkg.AbsDir, std::move(env), verbose ? base::Output::Inherit : base::Output::Capture,
                 whileStepRuns);
}

base::ProcessResult Engine::runCommands(std::string_view phase, const std::vector<std::string>& lines,
                                        const std::string& dir, const EnvVars& extra) const {
  base::ProcessResult run;
  for (const auto& line : lines) {
    if (dryRun) {
      base::printNotice(base::Style::Yellow, "    [dry-run] " + std::string(phase) + ": " + base::visible(line));
      continue;
    }
    if (verbose) base::print("    → " + base::visible(line) + "\n");
    run = runBash({"-c", line}, dir, commandEnvironment(base::currentEnvironment(), extra),
                  verbose ? base::Output::Inherit : base::Output::Discard, whileStepRuns);
    run.output.clear();  // nothing is captured; a command's output is shown or discarded
    if (run.error) run.error = base::Error::wrap("命令 [" + line + "] 执行失败: ", std::move(*run.error));
    if (run.error || run.interrupt != 0) break;
  }
  return run;
}

}  // namespace tolvik::installer
