// Architecture names and the facts of the build itself.
#include "osdetect/arch.h"

#include "base/text.h"

namespace tolvik::osdetect {

namespace {

struct ArchAlias {
  std::string_view name;
  std::string_view canonical;
};

constexpr ArchAlias archAliases[] = {
    {"x86_64", "amd64"}, {"amd64", "amd64"}, {"aarch64", "arm64"}, {"arm64", "arm64"},     {"i386", "386"},
    {"i686", "386"},     {"386", "386"},     {"mips64", "mips64"}, {"mips64el", "mips64"},
};

}  // namespace

std::string normalizeArch(std::string_view arch) {
  const std::string lower = base::toLower(arch);
  for (const ArchAlias& alias : archAliases) {
    if (alias.name == lower) return std::string(alias.canonical);
  }
  return std::string(arch);
}

std::string_view buildOSName() { return "linux"; }

// The compiler's own description of the target; the machine is never asked,
// so an x86-64 build reports amd64 even under emulation or a 64-bit kernel
// running 32-bit user space.
std::string_view buildArchName() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i386";
#elif defined(__mips64)
  return "mips64";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__loongarch64)
  return "loong64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  return "ppc64le";
#elif defined(__powerpc64__)
  return "ppc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

}  // namespace tolvik::osdetect
