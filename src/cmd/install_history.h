#pragma once

#include <chrono>

#include "base/error.h"
#include "cmd/install_report.h"
#include "trust/sumlist.h"

// The install history: what the install command knows at the end of a real
// run, appended to the machine's log.
namespace tolvik::cmd {

// Appends the run that started at `start` and ended with `outcome` to the
// history; a log that cannot be written is a warning on standard error and
// changes nothing else. `medium` is the verified list, when there was one.
void recordHistory(const ReportSources& sources, const base::Expected<void>& outcome,
                   std::chrono::system_clock::time_point start, const trust::VerifiedMedium* medium);

}  // namespace tolvik::cmd
