// Feeds arbitrary bytes, as the report of `lsb_release -a`, to the reading
// that detection falls back to, and checks the fields it fills.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "osdetect/detect.h"

namespace {

// A value taken from one report line: trimmed, without a line break.
bool isLineValue(const std::string& value) {
  return value.find('\n') == std::string::npos && tolvik::base::trimSpace(value) == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view report(reinterpret_cast<const char*>(data), size);
  tolvik::osdetect::OSInfo info;
  tolvik::osdetect::applyLSBReleaseReport(info, report);
  if (!isLineValue(info.Distro) || !isLineValue(info.Version)) __builtin_trap();
  if (info.VersionID != info.Version || !info.IDLike.empty()) __builtin_trap();
  if (info.PackageManager.empty()) __builtin_trap();
  return 0;
}
