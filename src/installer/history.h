#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "installer/report.h"

// The machine's record of install runs: one JSON line per real run appended
// to a log that outlives the medium, saying who installed what, from which
// medium, and how it ended.
namespace tolvik::installer {

inline constexpr int historyFormat = 1;

struct HistoryEntry {
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point end;
  unsigned uid = 0;
  std::string sudoUser;              // $SUDO_USER; empty when not set
  std::optional<unsigned> loginUid;  // /proc/self/loginuid; absent when unset
  std::vector<std::string> command;  // the command line, word by word
  std::string packagesRoot;          // absolute
  std::string filesystemUuid;        // of the root's file system; empty when unknown
  std::string filesystemLabel;
  std::string signer;      // verified media only
  std::string listSha256;  // verified media only
  RunReport run;           // its packages, error and exit status
};

// Where the history goes: $TOLVIK_HISTORY when set and not empty, else
// /var/log/tolvik/history.jsonl.
std::string historyPath();

// "2026-03-01T09:30:00Z"
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// The entry as one line of JSON, ending with a line break.
std::string historyLine(const HistoryEntry& entry);

// Appends `line` to the log at `path` in one write and waits for it to reach
// the disk; creates the log 0640 and its directory 0755 when missing. On
// failure: "无法写入安装历史 PATH: REASON".
base::Expected<void> appendHistory(const std::string& path, const std::string& line);

// Who runs this process: the real uid, $SUDO_USER and the login uid, and its command line.
void fillCaller(HistoryEntry& entry);

}  // namespace tolvik::installer
