/*
 * Accepts a packages medium only when its checksum list is signed, unexpired and not older than
 * what this machine took before, and records what it took. VerifyMedium reads the list and its
 * signature through readTop, has VerifySignature name the signer, parses the list, then compares
 * its expiry with `today` and its serial with the signer's entry from readSerials. RecordAccepted
 * reads the serials file again on its own, raises the signer's serial and replaces the file
 * through writeWhole. Both functions share only that file under the state folder.
 */
#include "trust/medium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>

#include "base/fs.h"
#include "base/sha256.h"
#include "trust/signature.h"

namespace tolvik::trust {
namespace {

constexpr const char* listName = "SHA256SUMS";
constexpr const char* signatureName = "SHA256SUMS.p7s";

// Signer subject -> highest serial accepted; a missing file keeps none.
base::Expected<std::map<std::string, std::uint64_t>> readSerials(const std::string& stateDir) {
  std::map<std::string, std::uint64_t> serials;
  const std::string path = serialsPath(stateDir);
  // Only a file that does not exist gives an empty map; any other failure of access falls through
  // to readFile, which reports its own error.
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return serials;
  auto text = base::readFile(path);
  if (!text) return base::failWrap("读取已接受的序号失败: ", text.error());
  std::string_view rest = *text;
  // Each line must be "SERIAL SUBJECT": "7 CN=a" sets serials["CN=a"] = 7. A later line for the
  // same subject overwrites an earlier one, and a final newline ends the loop with no empty line
  // read.
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    std::uint64_t serial = 0;
    auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), serial);
    // The end test comes before `*next`, so a line that is only a number is rejected without
    // reading past it. An empty line, or one with no digits in front, fails from_chars.
    if (error != std::errc{} || next == line.data() + line.size() || *next != ' ')
      return base::fail("已接受的序号文件格式不对: " + path);
    serials[std::string(next + 1, line.data() + line.size())] = serial;
  }
  return serials;
}

// Writes to PATH.new, syncs it and renames it over PATH, so a reader finds either the old file or
// the new one. A short write counts as a failure.
base::Expected<void> writeWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(base::errnoError("open " + temporary, errno));
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  // errno is saved before close can overwrite the write or fsync error that is reported below.
  int saved = errno;
  if (close(fd) != 0 && written) return std::unexpected(base::errnoError("close " + temporary, errno));
  if (!written) return std::unexpected(base::errnoError("write " + temporary, saved));
  if (rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(base::errnoError("rename " + path, errno));
  return {};
}

// When the read fails and Look reports the name absent, the error names the missing file.
// Otherwise, including when Look itself fails, the read's own error is returned.
base::Expected<std::string> readTop(const Root& root, const char* name, const char* missing) {
  auto bytes = root.Read(name);
  if (bytes) return bytes;
  auto present = root.Look(name);
  if (present && !*present) return base::fail(std::string(missing) + root.path() + "/" + name);
  return std::unexpected(bytes.error());
}

}  // namespace

std::string serialsPath(const std::string& stateDir) { return stateDir + "/serials"; }

base::Expected<VerifiedMedium> VerifyMedium(const Root& root, const std::string& keyringPath,
                                            const std::string& stateDir, const std::string& today) {
  auto text = readTop(root, listName, "软件包根目录没有签名清单 (本机只接受签名的介质): ");
  if (!text) return std::unexpected(text.error());
  auto signature = readTop(root, signatureName, "软件包根目录没有签名 (本机只接受签名的介质): ");
  if (!signature) return std::unexpected(signature.error());
  const std::string listPath = root.path() + "/" + listName;
  auto signer = VerifySignature(*text, *signature, keyringPath, root.path() + "/" + signatureName);
  if (!signer) return std::unexpected(signer.error());
  auto list = ParseSumList(*text);
  if (!list) return base::failWrap(listPath + ": ", list.error());
  // Fixed-width YYYY-MM-DD strings sort in the same order as the days, so a plain string
  // comparison works; an expiry equal to today passes.
  if (list->expires < today) return base::fail("签名清单已于 " + list->expires + " 过期: " + listPath);
  auto serials = readSerials(stateDir);
  if (!serials) return std::unexpected(serials.error());
  auto kept = serials->find(*signer);
  // Only a lower serial is refused. With 5 kept, a list with serial 5 is accepted again and one
  // with serial 4 is not.
  if (kept != serials->end() && list->serial < kept->second)
    return base::fail("签名清单序号 " + std::to_string(list->serial) + " 低于本机已接受的 " +
                      std::to_string(kept->second) + " (签名者 " + *signer + "): " + listPath);
  return VerifiedMedium{*signer, base::sha256Hex(*text), std::move(*list)};
}

base::Expected<void> RecordAccepted(const std::string& stateDir, const VerifiedMedium& medium) {
  auto serials = readSerials(stateDir);
  if (!serials) return std::unexpected(serials.error());
  // A signer not yet kept is inserted here with 0.
  std::uint64_t& kept = (*serials)[medium.signer];
  // A new signer is written even with serial 0, because kept is 0. A known signer whose kept
  // serial is already equal or higher leaves the file untouched.
  if (kept >= medium.list.serial && kept != 0) return {};
  kept = medium.list.serial;
  // Only the last level is created; an existing folder is fine.
  if (mkdir(stateDir.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(base::errnoError("mkdir " + stateDir, errno));
  std::string text;
  // The map orders the lines by subject.
  for (const auto& [subject, serial] : *serials) text += std::to_string(serial) + " " + subject + "\n";
  return writeWhole(serialsPath(stateDir), text);
}

}  // namespace tolvik::trust
