#pragma once

#include <string>

#include "base/error.h"
#include "installer/engine.h"
#include "installer/report.h"
#include "osdetect/osinfo.h"
#include "registry/registry.h"

// install --report FILE: what the install command knows at the end of a run,
// turned into the report record and written.
namespace tolvik::cmd {

struct ReportSources {
  const installer::RunOptions& options;
  const osdetect::OSInfo* osInfo = nullptr;      // absent when detection failed
  const registry::Registry* registry = nullptr;  // absent when loading failed
  const installer::Batch* batch = nullptr;       // absent when no batch ran
};

// The record of a run that ended with `outcome`, as the report holds it: its
// exit status is the one the process ends with.
installer::RunReport runReport(const ReportSources& sources, const base::Expected<void>& outcome);

// Writes the report of a run that ended with `outcome` to `path`; a run that
// succeeded but whose report cannot be written fails with the writer's error,
// and a failed run whose report cannot be written names both.
base::Expected<void> finishWithReport(const std::string& path, const ReportSources& sources,
                                      base::Expected<void> outcome);

}  // namespace tolvik::cmd
