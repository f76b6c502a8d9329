// The seal command: writes the list of sums of a packages root, for the
// packaging team to sign.
#include <charconv>
#include <ctime>

#include "base/style.h"
#include "cmd/commands.h"
#include "trust/medium.h"
#include "trust/seal.h"

namespace tolvik::cmd {

// Empty means no --serial was given: chosenSerial then picks the serial from the existing list, or
// 1. An empty sealExpires makes runSeal use a date 365 days from now.
std::string sealSerial;
std::string sealExpires;

namespace {

constexpr const char* listName = "SHA256SUMS";

std::string dateAfterDays(int days) {
  // 86400 seconds per day, and gmtime_r gives the UTC calendar day. With days=365 the result is
  // the UTC date one year of days ahead.
  std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// A real calendar day written YYYY-MM-DD.
bool isCalendarDay(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d", &parts);
  // strptime accepts unpadded fields such as "2025-1-5". The 10-character check forces the padded
  // form, and *end rejects trailing text.
  if (end == nullptr || *end != '\0' || text.size() != 10) return false;
  std::tm normal = parts;
  normal.tm_isdst = 0;
  // timegm normalises an impossible day, so "2023-02-30" becomes 2 March. The day and month then
  // no longer match the parsed ones, and the date is refused.
  timegm(&normal);
  return normal.tm_mday == parts.tm_mday && normal.tm_mon == parts.tm_mon;
}

// --serial as given; else one above the list already in the root; else 1.
base::Expected<std::uint64_t> chosenSerial(const trust::Root& root) {
  std::uint64_t serial = 0;
  if (!sealSerial.empty()) {
    // from_chars takes no sign or spaces and fails with result_out_of_range above 2^64-1. The end
    // check refuses partial input such as "12x".
    auto [end, error] = std::from_chars(sealSerial.data(), sealSerial.data() + sealSerial.size(), serial);
    if (error != std::errc{} || end != sealSerial.data() + sealSerial.size())
      return base::fail("--serial 需要一个非负整数, 得到的是 \"" + sealSerial + "\"");
    return serial;
  }
  auto old = root.Read(listName);
  // A missing list, or one ParseSumList cannot read, starts the serial again at 1.
  if (!old) return 1;
  auto list = trust::ParseSumList(*old);
  return list ? list->serial + 1 : 1;
}

base::Expected<void> writeList(const trust::Root& root, const std::string& text) {
  auto old = root.Read(listName);
  // Identical text is not rewritten, so the existing SHA256SUMS.p7s stays and its signature
  // remains valid.
  if (old && *old == text) return {};
  const std::string path = root.path() + "/" + listName;
  // "e" opens the file close-on-exec. Writing to .new and then renaming means readers see either
  // the old list or the whole new one.
  std::FILE* file = std::fopen((path + ".new").c_str(), "we");
  if (file == nullptr) return std::unexpected(base::errnoError("open " + path + ".new", errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is checked because it flushes buffered data, and a late write error shows up only
  // there.
  if (std::fclose(file) != 0 || !written) return std::unexpected(base::errnoError("write " + path + ".new", errno));
  if (std::rename((path + ".new").c_str(), path.c_str()) != 0)
    return std::unexpected(base::errnoError("rename " + path, errno));
  // A signature of the earlier list no longer fits; it would only be refused.
  std::remove((root.path() + "/SHA256SUMS.p7s").c_str());
  return {};
}

}  // namespace

base::Expected<void> runSeal(cli::Command&, const Args&) {
  if (!sealExpires.empty() && !isCalendarDay(sealExpires))
    return base::fail("--expires 需要一个日期 YYYY-MM-DD, 得到的是 \"" + sealExpires + "\"");
  auto root = trust::Root::Open(packagesDir);
  if (!root) return base::failWrap("封存失败: ", root.error());
  auto serial = chosenSerial(*root);
  if (!serial) return std::unexpected(serial.error());
  auto list = trust::SealRoot(*root, *serial, sealExpires.empty() ? dateAfterDays(365) : sealExpires);
  if (!list) return base::failWrap("封存失败: ", list.error());
  auto written = writeList(*root, trust::FormatSumList(*list));
  if (!written) return base::failWrap("封存失败: ", written.error());
  const std::string path = packagesDir + "/" + listName;
  base::printLine(base::Style::Green, "✓ 已写入签名清单 " + path + ": " + std::to_string(list->paths.size()) +
                                          " 个文件和链接 (序号 " + std::to_string(list->serial) + ", 有效期至 " +
                                          list->expires + ")");
  // The .p7s path printed here is the one writeList deletes when the list changes.
  base::print("  签名: openssl cms -sign -binary -in " + path + " -signer CERT.pem -inkey KEY.pem -outform DER -out " +
              path + ".p7s\n");
  return {};
}

}  // namespace tolvik::cmd
