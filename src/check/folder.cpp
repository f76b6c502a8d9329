// The checks of one package folder that need nothing but the folder itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/fs.h"
#include "base/path.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "check/files.h"
#include "check/folder.h"
#include "check/review.h"

namespace tolvik::check {
namespace {

void add(Folder& folder, Level level, const std::string& path, registry::Mark mark, std::string message) {
  folder.findings.push_back({level, path, mark, std::move(message)});
}

// The folder whose manifest was read, with what reading it found: the
// package's manifest and marks, or why decoding or settling refused it.
std::unique_ptr<Folder> readFolder(const registry::FolderRead& read, const DirPlaces& dir) {
  auto folder = std::make_unique<Folder>();
  folder->name = read.name;
  folder->path = base::joinPath(dir.shown, read.name);
  folder->manifestPath = base::joinPath(folder->path, read.detail.file);
  if (read.detail.decodeError) {
    const registry::ManifestError& error = *read.detail.decodeError;
    add(*folder, Level::Error, folder->manifestPath, error.mark, error.reason());
  } else if (read.package == nullptr) {
    add(*folder, Level::Error, folder->manifestPath, {}, read.failure->message());
  } else {
    folder->manifest.reset(new FolderManifest{*read.package, std::move(read.detail.marks)});
  }
  return folder;
}

// Insertions, deletions and substitutions of single characters (code points).
std::size_t characterDistance(std::string_view a, std::string_view b) {
  std::vector<char32_t> left, right;
  base::forEachRune(a, [&](const base::Rune& rune, std::size_t) { left.push_back(rune.value); });
  base::forEachRune(b, [&](const base::Rune& rune, std::size_t) { right.push_back(rune.value); });
  std::vector<std::size_t> row(right.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= left.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= right.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (left[i - 1] == right[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

// An unknown key is ignored without a word; one close to a known key is most
// likely that key misspelt.
void inspectKeys(Folder& folder) {
  static const std::vector<std::string_view> known = registry::manifestKeys();  // the same for every folder
  for (const auto& [key, mark] : folder.manifest->marks.keys) {
    if (std::ranges::find(known, key) != known.end()) continue;
    const std::string_view* nearest = nullptr;
    std::size_t best = 3;
    for (const std::string_view& candidate : known) {
      const std::size_t distance = characterDistance(key, candidate);
      if (distance < best) best = distance, nearest = &candidate;
    }
    if (nearest != nullptr) {
      add(folder, Level::Warning, folder.manifestPath, mark,
          "未知的键 " + label(key) + " 会被忽略，是否应为 " + std::string(*nearest) + "?");
    }
  }
}

// A variable the environment cannot carry makes every step of the package fail.
void inspectVariables(Folder& folder) {
  for (const auto& [name, mark] : folder.manifest->marks.envVars) {
    if (name.empty()) {
      add(folder, Level::Error, folder.manifestPath, mark, "env_vars 中的变量名为空");
    } else if (name.find('=') != std::string::npos) {
      add(folder, Level::Error, folder.manifestPath, mark, "env_vars 中的变量名 " + label(name) + " 含有 \"=\"");
    }
  }
  for (const auto& [key, mark] : folder.manifest->marks.withNUL) {
    add(folder, Level::Error, folder.manifestPath, mark, label(key) + " 的值含有 NUL 字节");
  }
}

// One "HASH  FILE" line of a checksum: the SHA-256 of a file of the folder,
// as `sha256sum` writes it (and `tolvik import` does).
struct FileSum {
  std::string_view hash;
  std::string_view file;
};

// The lines of `checksum`, when every one is a FileSum naming a plain file
// name; none when any line is of another form.
std::optional<std::vector<FileSum>> fileSums(std::string_view checksum) {
  std::vector<FileSum> sums;
  for (std::size_t start = 0; start < checksum.size();) {
    const std::size_t end = std::min(checksum.find('\n', start), checksum.size());
    const std::string_view line = checksum.substr(start, end - start);
    start = end + 1;
    if (line.size() < 67 || line.substr(64, 2) != "  " || !base::isSha256Hex(line.substr(0, 64))) return std::nullopt;
    const std::string_view file = line.substr(66);
    if (file.find('/') != std::string_view::npos || file == "." || file == "..") return std::nullopt;
    sums.push_back({line.substr(0, 64), file});
  }
  if (sums.empty()) return std::nullopt;
  return sums;
}

// The SHA-256 of a regular file of the folder; empty when it cannot be read.
std::string fileDigest(const Folder& folder, std::string_view file, const base::Directory& via) {
  const int fd = via.open(folder.name + "/" + std::string(file), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  std::string digest;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) digest = base::sha256Fd(fd, file).value_or("");
  close(fd);
  return digest;
}

// A checksum in sha256sum's form is checked against the folder's files here;
// any other form is only text, which nothing verifies.
void inspectChecksum(Folder& folder, const base::Directory& via) {
  const std::string& checksum = folder.manifest->package.Checksum;
  if (checksum.empty()) return;
  const registry::Mark mark = keyMark(folder, "checksum");
  const auto sums = fileSums(checksum);
  if (!sums) {
    add(folder, Level::Warning, folder.manifestPath, mark, "给出了 checksum，但 tolvik 不校验它: 安装时不会核对任何文件");
    return;
  }
  for (const FileSum& sum : *sums) {
    const std::string digest = fileDigest(folder, sum.file, via);
    if (digest != sum.hash) {
      add(folder, Level::Error, folder.manifestPath, mark,
          "checksum 与文件 " + label(sum.file) + (digest.empty() ? " 不符: 文件不存在或无法读取" : " 不符"));
    }
  }
}

}  // namespace

registry::Mark keyMark(const Folder& folder, std::string_view key) {
  for (const auto& [name, mark] : folder.manifest->marks.keys) {
    if (name == key) return mark;
  }
  return {};
}

std::unique_ptr<Folder> inspectFolder(const registry::FolderRead& read, const DirPlaces& dir,
                                      const base::Directory& via) {
  if (read.detail.file.empty()) return nullptr;
  std::unique_ptr<Folder> folder = readFolder(read, dir);
  if (!folder->manifest) return folder;
  inspectKeys(*folder);
  inspectVariables(*folder);
  inspectEnvironment(*folder);
  inspectTexts(*folder);
  inspectChecksum(*folder, via);
  inspectScript(*folder, dir.absRoot, via);
  inspectCommandFiles(*folder);
  inspectLinks(*folder, dir.absRoot, via);
  return folder;
}

}  // namespace tolvik::check
