#include "installer/engine.h"

#include <cstdio>
#include <span>

#include "base/jobcontrol.h"
#include "base/quote.h"
#include "base/style.h"
#include "base/text.h"
#include "installer/staging.h"

namespace tolvik::installer {

namespace {

using base::Style;

std::string joinNames(std::span<const registry::Package* const> packages) {
  std::string joined;
  for (const registry::Package* pkg : packages) {
    if (!joined.empty()) joined += ", ";
    joined += base::visible(pkg->Name);
  }
  return joined;
}

// "%.1f" of the duration in seconds: whole seconds plus the remaining
// nanoseconds divided by 1e9, rounded by "%.1f" on that double. The digit in
// "(0.2s)" is part of the outcome line, and "%.1f" rounds an exact half to
// even: 250 ms prints "0.2", where rounding tenths by hand would print "0.3".
// Keep the sum and the "%.1f" as they are.
std::string formatSeconds(std::int64_t nanoseconds) {
  constexpr std::int64_t perSecond = 1'000'000'000;
  double seconds = double(nanoseconds / perSecond) + double(nanoseconds % perSecond) / 1e9;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  return buffer;
}

// The end of a failed script's output, indented under its outcome line. Its
// lines stay lines; whatever else could move the cursor or restyle is shown.
void printTail(const std::string& tail) {
  std::size_t start = 0;
  while (start < tail.size()) {
    std::size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    const std::string line = tail.substr(start, end - start);
    base::print(line.empty() ? "\n" : "           " + base::styled(Style::Dim, base::visible(line)) + "\n");
    start = end + 1;
  }
}

void printOutcome(const Result& result) {
  const std::string name = base::visible(result.Name);
  if (result.Success) {
    base::printIn(Style::Green, "         ✓ " + name + " 安装成功 (" + formatSeconds(result.Duration) + "s)\n\n");
    return;
  }
  const std::string line = "         ✗ " + name + " 安装失败: " + base::visible(result.Err->message()) + "\n";
  if (result.Output.empty()) {
    base::printIn(Style::Red, line + "\n");
    return;
  }
  base::printIn(Style::Red, line);
  printTail(result.Output);
  base::print("\n");
}

// The signal that interrupted the run: one tolvik received, else one a
// package's step ended with.
int runInterrupt(const std::vector<Result>& results) {
  if (const int received = base::interruptSignal(); received != 0) return received;
  return results.empty() ? 0 : results.back().Interrupt;
}

}  // namespace

Batch Engine::InstallAll(std::vector<const registry::Package*> order) const {
  Batch batch;
  if (auto supervised = base::superviseInterrupts(); !supervised) {
    batch.outcome = std::unexpected(supervised.error());
    return batch;
  }
  batch.order = std::move(order);
  std::optional<Staging> staging;
  if (medium != nullptr && !dryRun) {
    auto staged = Staging::Stage(medium->list, packagesDir, batch.order, stagingParent(), base::interruptSignal);
    if (!staged) {
      batch.interruptSignal = base::interruptSignal();
      batch.outcome = std::unexpected(staged.error());
      return batch;
    }
    staging.emplace(std::move(*staged));
  }
  if (dryRun) base::printLine(Style::Yellow, "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：");
  const std::string total = std::to_string(batch.order.size());
  base::printIn(Style::Bold, "📦 准备安装 " + total + " 个软件包: " + joinNames(batch.order) + "\n\n");

  std::vector<Result>& results = batch.results;
  while (results.size() < batch.order.size() && runInterrupt(results) == 0) {
    const registry::Package& pkg = *batch.order[results.size()];
    base::print("  [" + std::to_string(results.size() + 1) + "/" + total + "] 正在安装 " +
                base::styled(Style::Bold, base::visible(pkg.Name)) + " ...\n");
    results.push_back(installOne(staging ? staging->Staged(pkg) : pkg));
    printOutcome(results.back());
  }
  batch.interruptSignal = runInterrupt(results);
  batch.outcome = printSummary(batch);
  return batch;
}

base::Expected<void> Engine::printSummary(const Batch& batch) const {
  const std::vector<Result>& results = batch.results;
  std::vector<const Result*> failures;
  for (const auto& result : results) {
    if (!result.Success) failures.push_back(&result);
  }
  const std::size_t succeeded = results.size() - failures.size();

  base::print(base::rule(45) + "\n");
  base::printLine(Style::Bold, "📊 安装汇总");
  base::print("  成功: " + base::styled(Style::Green, std::to_string(succeeded)) +
              "  失败: " + base::styled(Style::Red, std::to_string(failures.size())) +
              "  共: " + std::to_string(results.size()) + "\n");

  if (failures.empty() && batch.interruptSignal == 0) {
    base::printLine(Style::Green, "\n  ✓ 全部安装完成！");
    return {};
  }
  if (!failures.empty()) {
    base::printLine(Style::Red, "\n  失败列表:");
    for (const Result* failure : failures) {
      base::print("    - " + base::visible(failure->Name) + ": " + base::visible(failure->Err->message()) + "\n");
    }
  }
  if (batch.interruptSignal == 0) return base::fail(std::to_string(failures.size()) + " 个软件包安装失败");
  const std::span notStarted = std::span(batch.order).subspan(results.size());
  base::printLine(Style::Yellow, "\n  ⚠ " + interruptReason(batch.interruptSignal) +
                                     (notStarted.empty() ? "" : "，未开始: " + joinNames(notStarted)));
  return base::fail(interruptError(batch.interruptSignal));
}

}  // namespace tolvik::installer
