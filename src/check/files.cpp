// The checks of the files a package folder holds: the install script, the
// files its commands run, and symbolic links.
#include "check/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "check/folder.h"

namespace tolvik::check {
namespace {

void warn(Folder& folder, const std::string& path, registry::Mark mark, std::string message) {
  folder.findings.push_back({Level::Warning, path, mark, std::move(message)});
}

bool within(const std::string& path, const std::string& dir) {
  return dir == "/" || path == dir || path.starts_with(dir + "/");
}

// Where a path outside the package folder leads, for a message.
std::string outsideWhat(const std::string& path, const std::string& absRoot) {
  return within(path, absRoot) ? "软件包文件夹之外" : "软件包根目录之外";
}

int lineAt(std::string_view text, std::size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Scripts are text; a byte-order mark or "\r" at the line ends reach bash as
// part of the commands. Only the first part of a long file is read: a
// self-extracting installer carries its payload after the script.
constexpr std::size_t textLimit = std::size_t(256) << 10;

// `text` is the file's start, `whole` when nothing follows it.
void inspectText(Folder& folder, std::string_view text, bool whole, const std::string& shown, bool isScript) {
  if (isScript && whole && text.empty()) {
    warn(folder, shown, {}, "安装脚本为空");
    return;
  }
  const std::string_view head = text.substr(0, text.find('\0'));
  if (head.starts_with("\xEF\xBB\xBF")) {
    warn(folder, shown, {1, 1}, "以 UTF-8 字节序标记 (BOM) 开头，bash 会把它当作第一条命令的一部分");
  }
  if (auto crlf = head.find("\r\n"); crlf != std::string_view::npos) {
    warn(folder, shown, {lineAt(head, crlf), 0}, "使用 CRLF (Windows) 换行，bash 会把行尾的 \\r 当作命令的一部分");
  }
  if (isScript && whole && head.size() == text.size() && !text.ends_with('\n')) {
    warn(folder, shown, {lineAt(text, text.size()), 0}, "文件末尾没有换行符");
  }
}

void inspectTextFile(Folder& folder, const std::string& absPath, const std::string& shown) {
  auto text = base::readFile(absPath, textLimit);
  if (text) inspectText(folder, *text, text->size() < textLimit, shown, false);
}

// Up to `size` bytes from the start of an open file (fewer at its end).
std::string readStart(int fd, std::size_t size) {
  std::string text(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t count = read(fd, text.data() + filled, size - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  text.resize(filled);
  return text;
}

bool startsWithShebang(const std::string& absPath) { return base::readFile(absPath, 2).value_or("") == "#!"; }

constexpr int dirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Calls `onEntry(name, type)` for each entry of the directory open as `dirFd`
// but "." and "..", with its kind as the listing gives it. Reads the listing straight from
// the descriptor: opendir's status and flag queries would add three calls to
// each folder of a large root.
void forEachEntry(int dirFd, const auto& onEntry) {
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t count = getdents64(dirFd, buffer, sizeof buffer);
    if (count <= 0) return;
    for (ssize_t at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") onEntry(entry->d_name, entry->d_type);
    }
  }
}

// Each symbolic link below `absDir`, open as `dirFd` (which the walk closes),
// whose target, taken as written, leads out of the package folder. Links are
// not followed.
void walkLinks(Folder& folder, const std::string& absRoot, int dirFd, const std::string& absDir,
               const std::string& shownDir) {
  if (dirFd < 0) return;
  forEachEntry(dirFd, [&](const char* name, unsigned char type) {
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type != DT_DIR && type != DT_LNK) return;  // most entries: nothing to build paths for
    const std::string shown = base::joinPath(shownDir, name);
    if (type == DT_DIR) {
      walkLinks(folder, absRoot, openat(dirFd, name, dirFlags), base::joinPath(absDir, name), shown);
      return;
    }
    char target[4096];
    const ssize_t length = readlinkat(dirFd, name, target, sizeof target);
    if (length <= 0) return;
    const std::string written(target, static_cast<std::size_t>(length));
    const std::string leadsTo = written.starts_with('/') ? base::cleanPath(written) : base::joinPath(absDir, written);
    if (within(leadsTo, folder.manifest->package.AbsDir)) return;
    warn(folder, shown, {}, "符号链接指向" + outsideWhat(leadsTo, absRoot) + ": " + label(written));
  });
  close(dirFd);
}

}  // namespace

void inspectScript(Folder& folder, const std::string& absRoot, const base::Directory& via) {
  const registry::Package& pkg = folder.manifest->package;
  if (pkg.AbsScript.find('\0') != std::string::npos) return;  // the NUL is reported with the manifest
  const std::string shown = base::joinPath(folder.path, pkg.ScriptPath);
  const registry::Mark mark = keyMark(folder, "script_path");
  if (!within(pkg.AbsScript, pkg.AbsDir) || pkg.AbsScript == pkg.AbsDir) {
    warn(folder, folder.manifestPath, mark,
         "script_path 指向" + outsideWhat(pkg.AbsScript, absRoot) + ": " + label(shown));
  }
  // One open serves the status and the text; without blocking, so that a FIFO
  // at the script's place is only reported.
  const int fd = via.open(pkg.AbsScript, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int openError = errno;
  struct stat status {};
  if (fd < 0 ? stat(pkg.AbsScript.c_str(), &status) != 0 : fstat(fd, &status) != 0) {
    folder.findings.push_back({Level::Error, folder.manifestPath, mark, "找不到安装脚本 " + label(shown)});
  } else if (!S_ISREG(status.st_mode)) {
    folder.findings.push_back({Level::Error, folder.manifestPath, mark, "安装脚本 " + label(shown) + " 不是普通文件"});
  } else {
    if ((status.st_mode & S_IROTH) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
      warn(folder, shown, {},
           std::string("安装脚本对其他用户不可读 (权限 ") + mode + ")，非 root 用户运行的安装无法读取它");
    }
    if (fd < 0) {
      warn(folder, shown, {}, base::errnoError("无法读取", openError).message());
    } else {
      const auto size = static_cast<std::size_t>(status.st_size);
      inspectText(folder, readStart(fd, std::min(size, textLimit)), size < textLimit, shown, true);
    }
  }
  if (fd >= 0) close(fd);
}

void inspectCommandFiles(Folder& folder) {
  const registry::Package& pkg = folder.manifest->package;
  if (pkg.PreInstall.empty() && pkg.PostInstall.empty()) return;
  std::set<std::string> seen{pkg.AbsScript};
  for (const auto* commands : {&pkg.PreInstall, &pkg.PostInstall}) {
    for (const std::string& command : *commands) {
      for (const std::string& word : base::fields(command)) {
        if (word.starts_with('/') || word.find('\0') != std::string::npos) continue;
        const std::string absPath = base::joinPath(pkg.AbsDir, word);
        if (!within(absPath, pkg.AbsDir) || !seen.insert(absPath).second) continue;
        struct stat status {};
        if (stat(absPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (!word.ends_with(".sh") && !startsWithShebang(absPath)) continue;
        inspectTextFile(folder, absPath, base::joinPath(folder.path, word));
      }
    }
  }
}

void inspectLinks(Folder& folder, const std::string& absRoot, const base::Directory& via) {
  walkLinks(folder, absRoot, via.open(folder.name, dirFlags), folder.manifest->package.AbsDir, folder.path);
}

}  // namespace tolvik::check
