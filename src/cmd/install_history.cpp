/*
 * Builds one history entry at the end of a real install run and appends it as a line to the
 * machine's history file. The entry holds the start time and the end time, which is taken here,
 * along with the caller and the packages root as an absolute, cleaned path. It also holds the
 * filesystem that root lies on, the signer and list hash when the medium was verified, and the
 * same run record that --report writes. A failed append is only printed as a warning.
 */
#include "cmd/install_history.h"

#include "base/filesystem_id.h"
#include "base/path.h"
#include "base/style.h"
#include "installer/history.h"

namespace tolvik::cmd {

void recordHistory(const ReportSources& sources, const base::Expected<void>& outcome,
                   std::chrono::system_clock::time_point start, const trust::VerifiedMedium* medium) {
  installer::HistoryEntry entry;
  entry.start = start;
  entry.end = std::chrono::system_clock::now();
  installer::fillCaller(entry);
  const std::string& packagesDir = sources.options.packagesDir;
  auto root = base::absPath(packagesDir);
  // When the path cannot be made absolute, the path as given is cleaned and recorded instead.
  entry.packagesRoot = base::cleanPath(root ? *root : packagesDir);
  const base::FilesystemId filesystem = base::filesystemIdOf(entry.packagesRoot);
  entry.filesystemUuid = filesystem.uuid;
  entry.filesystemLabel = filesystem.label;
  if (medium != nullptr) {
    entry.signer = medium->signer;
    entry.listSha256 = medium->listSha256;
  }
  entry.run = runReport(sources, outcome);
  const std::string path = installer::historyPath();
  if (auto appended = installer::appendHistory(path, installer::historyLine(entry)); !appended) {
    base::printError("⚠  " + appended.error().message() + "\n");
  }
}

}  // namespace tolvik::cmd
