#include "installer/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/sha256.h"
#include "installer/engine.h"

namespace tolvik::installer {

namespace {

constexpr const char* defaultParent = "/var/cache/tolvik";
constexpr const char* stagePrefix = "stage-";
constexpr std::size_t copyBuffer = 256 * 1024;
constexpr std::size_t copyChunk = std::size_t(1) << 30;
// What a file takes on disk beyond its bytes, at most: one block.
constexpr std::uint64_t perFileOverhead = 4096;

using trust::Listed;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

base::Error stageError(base::Error cause) { return base::Error::wrap("无法暂存软件包文件: ", std::move(cause)); }

std::string joinRel(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::string dirOf(const std::string& rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

// One piece of the root to copy: a package folder with everything below it,
// or the folder of a script that lies outside its package folder, of which
// only the script and the listed files beside it are taken.
struct Unit {
  std::string rel;     // relative to the root; "" for the root itself
  bool whole = true;   // the folder and everything below it
  std::string script;  // when not whole: the script, which must be there
};

// `path` relative to `root`, when it lies below it.
base::Expected<std::string> relativeTo(const std::string& root, const std::string& path, std::string_view what) {
  const std::string clean = base::cleanPath(path);
  if (!base::isBelow(clean, root)) return base::fail(std::string(what) + "不在软件包根目录中: " + clean);
  return root == "/" ? clean.substr(1) : clean.substr(root.size() + 1);
}

base::Expected<void> addUnits(const std::string& root, const registry::Package& pkg, std::vector<Unit>& units) {
  auto folder = relativeTo(root, pkg.AbsDir, "软件包目录");
  if (!folder) return std::unexpected(folder.error());
  units.push_back({*folder, true, ""});
  if (base::isBelow(base::cleanPath(pkg.AbsScript), base::cleanPath(pkg.AbsDir))) return {};
  auto script = relativeTo(root, pkg.AbsScript, "安装脚本");
  if (!script) return std::unexpected(script.error());
  units.push_back({dirOf(*script), false, *script});
  return {};
}

// Opens each element of `rel` below `dirFd` in turn, following no link.
base::Expected<Fd> openBelow(int dirFd, const std::string& rel, const std::string& root) {
  Fd current(dup(dirFd));
  if (current.get() < 0) return base::fail(stageError(base::errnoError("dup", errno)));
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string name = rel.substr(start, end - start);
    Fd next(openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      return base::fail(stageError(base::errnoError("open " + base::joinPath(root, rel.substr(0, end)), errno)));
    }
    current = std::move(next);
    start = end + 1;
  }
  return current;
}

// The names in a held directory, sorted bytewise.
base::Expected<std::vector<std::string>> namesIn(int dirFd, const std::string& path) {
  DIR* dir = fdopendir(dup(dirFd));
  if (dir == nullptr) return base::fail(stageError(base::errnoError("open " + path, errno)));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  closedir(dir);
  if (error != 0) return base::fail(stageError(base::errnoError("read " + path, error)));
  std::sort(names.begin(), names.end());
  return names;
}

// Walks the units through held directories. Without a staging directory it
// only checks the tree's shape and adds up the space a copy needs; with one
// it copies, hashing every byte on its way, and holds each file against the list.
class Copier {
 public:
  Copier(const trust::SumList& list, std::string root, int stageFd, const std::function<int()>& interrupted)
      : list_(list), root_(std::move(root)), stageFd_(stageFd), interrupted_(interrupted) {}

  base::Expected<void> copy(int rootFd, const Unit& unit) {
    auto dir = openBelow(rootFd, unit.rel, root_);
    if (!dir) return std::unexpected(dir.error());
    if (auto made = makeDirs(unit.rel); !made) return made;
    if (auto walked = walk(dir->get(), unit.rel, unit); !walked) return walked;
    if (!unit.whole && !seen_.contains(unit.script)) return base::fail(trust::missingListed(unit.script));
    if (!unit.whole) return {};
    for (const std::string& listed : trust::listedUnder(list_, unit.rel)) {
      if (!seen_.contains(listed)) return base::fail(trust::missingListed(listed));
    }
    return {};
  }

  std::uint64_t need() const { return bytes_ + perFileOverhead * files_; }

 private:
  bool copying() const { return stageFd_ >= 0; }
  std::string onMedium(const std::string& rel) const { return base::joinPath(root_, rel); }

  base::Expected<void> makeDirs(const std::string& rel) {
    if (!copying() || rel.empty()) return {};
    for (std::size_t end = 0; end != std::string::npos;) {
      end = rel.find('/', end + 1);
      const std::string part = rel.substr(0, end);
      if (mkdirat(stageFd_, part.c_str(), 0755) != 0 && errno != EEXIST) {
        return base::fail(stageError(base::errnoError("mkdir " + part, errno)));
      }
    }
    return {};
  }

  base::Expected<void> walk(int dirFd, const std::string& rel, const Unit& unit) {
    auto names = namesIn(dirFd, onMedium(rel));
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
      if (const int signal = interrupted_(); signal != 0) return base::fail(interruptError(signal));
      if (auto done = entry(dirFd, name, joinRel(rel, name), unit); !done) return done;
    }
    return {};
  }

  base::Expected<void> entry(int dirFd, const std::string& name, const std::string& rel, const Unit& unit) {
    struct stat status {};
    if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return base::fail(stageError(base::errnoError("stat " + onMedium(rel), errno)));
    }
    if (S_ISDIR(status.st_mode)) return unit.whole ? subfolder(dirFd, name, rel, unit) : base::Expected<void>{};
    const bool listed = list_.paths.contains(rel);
    if (!unit.whole && !listed) return {};  // beside an outside script: only what the list holds
    if (!listed) return trust::matchListed(list_, rel, {});
    if (!seen_.insert(rel).second) return {};  // staged already, for another package
    if (S_ISLNK(status.st_mode)) return link(dirFd, name, rel);
    if (!S_ISREG(status.st_mode)) return base::fail("不是普通文件: " + onMedium(rel));
    if (!copying()) return count(status);
    return file(dirFd, name, rel);
  }

  base::Expected<void> count(const struct stat& status) {
    ++files_;
    bytes_ += std::uint64_t(status.st_size);
    return {};
  }

  base::Expected<void> subfolder(int dirFd, const std::string& name, const std::string& rel, const Unit& unit) {
    Fd sub(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return base::fail(stageError(base::errnoError("open " + onMedium(rel), errno)));
    if (auto made = makeDirs(rel); !made) return made;
    return walk(sub.get(), rel, unit);
  }

  base::Expected<void> link(int dirFd, const std::string& name, const std::string& rel) {
    std::string target(PATH_MAX, '\0');
    const ssize_t size = readlinkat(dirFd, name.c_str(), target.data(), target.size());
    if (size < 0) return base::fail(stageError(base::errnoError("readlink " + onMedium(rel), errno)));
    target.resize(std::size_t(size));
    if (auto match = trust::matchListed(list_, rel, {Listed::Kind::Link, "", target}); !match) return match;
    if (copying() && symlinkat(target.c_str(), stageFd_, rel.c_str()) != 0) {
      return base::fail(stageError(base::errnoError("symlink " + rel, errno)));
    }
    return {};
  }

  base::Expected<void> file(int dirFd, const std::string& name, const std::string& rel) {
    const Listed& listed = list_.paths.at(rel);
    if (listed.kind != Listed::Kind::File) return trust::matchListed(list_, rel, {Listed::Kind::File, "", ""});
    Fd in(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || fstat(in.get(), &status) != 0) {
      return base::fail(stageError(base::errnoError("open " + onMedium(rel), errno)));
    }
    if (!S_ISREG(status.st_mode)) return base::fail("不是普通文件: " + onMedium(rel));
    auto digest = copyHashing(in.get(), rel, listed.mode & 0777);
    if (!digest) return std::unexpected(digest.error());
    return trust::matchListed(list_, rel, {Listed::Kind::File, *digest, ""});
  }

  // Copies the open file into the staging directory and returns the SHA-256
  // of the copy. The copy is hashed, not the medium: it is what will run, and
  // no one but its owner can change it in the private directory.
  base::Expected<std::string> copyHashing(int in, const std::string& rel, unsigned mode) {
    Fd out(openat(stageFd_, rel.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return base::fail(stageError(base::errnoError("create " + rel, errno)));
    if (auto copied = copyBytes(in, out.get(), rel); !copied) return std::unexpected(copied.error());
    if (fchmod(out.get(), mode) != 0) return base::fail(stageError(base::errnoError("chmod " + rel, errno)));
    if (lseek(out.get(), 0, SEEK_SET) != 0) return base::fail(stageError(base::errnoError("lseek " + rel, errno)));
    return base::sha256Fd(out.get(), rel);
  }

  // In the kernel where it can (no trip through this process), else through
  // a buffer, from wherever the kernel stopped.
  base::Expected<void> copyBytes(int in, int out, const std::string& rel) {
    for (;;) {
      const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, copyChunk, 0);
      if (copied == 0) return {};
      if (copied > 0) continue;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return base::fail(stageError(base::errnoError("copy " + onMedium(rel), errno)));
    }
    buffer_.resize(copyBuffer);
    for (;;) {
      const ssize_t got = read(in, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return base::fail(stageError(base::errnoError("read " + onMedium(rel), errno)));
      if (got == 0) return {};
      if (!base::writeAll(out, std::string_view(buffer_.data(), std::size_t(got)))) {
        return base::fail(stageError(base::errnoError("write " + rel, errno)));
      }
    }
  }

  const trust::SumList& list_;
  std::string root_;
  int stageFd_;
  const std::function<int()>& interrupted_;
  std::set<std::string> seen_;
  std::vector<char> buffer_;
  std::uint64_t bytes_ = 0;
  std::uint64_t files_ = 0;
};

// "40 KiB", "12.3 MiB": the space a staging needs and finds, as a person reads it.
std::string readableSize(std::uint64_t bytes) {
  constexpr double kib = 1024.0, mib = 1024.0 * 1024.0;
  char text[32];
  if (bytes < std::uint64_t(mib)) {
    std::snprintf(text, sizeof text, "%.0f KiB", double(bytes) / kib);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / mib);
  }
  return text;
}

base::Expected<void> checkSpace(const std::string& parent, std::uint64_t need) {
  struct statvfs fs {};
  if (statvfs(parent.c_str(), &fs) != 0) return base::fail(stageError(base::errnoError("statvfs " + parent, errno)));
  const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
  if (free >= need) return {};
  return base::fail("暂存空间不足: " + parent + " 需要 " + readableSize(need) + ", 可用 " + readableSize(free));
}

// The parent must be a real directory that no other user can change: a
// directory others may write to (without the sticky bit) would let them
// move the staging directory away and put their own in its place.
base::Expected<void> prepareParent(const std::string& parent) {
  if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::fail(stageError(base::errnoError("mkdir " + parent, errno)));
  }
  struct stat status {};
  if (lstat(parent.c_str(), &status) != 0) return base::fail(stageError(base::errnoError("stat " + parent, errno)));
  const bool owned = status.st_uid == 0 || status.st_uid == geteuid();
  const bool othersWrite = (status.st_mode & 022) != 0 && (status.st_mode & S_ISVTX) == 0;
  if (!S_ISDIR(status.st_mode) || !owned || othersWrite) return base::fail("暂存目录不安全: " + parent);
  return {};
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

void removeTree(const std::string& dir) { (void)nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT); }

// A run holds a lock on its staging directory for as long as it lives. A
// lock works across process-id namespaces that share the directory, where a
// process id in the name says nothing.
bool lockStage(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Between making its directory and locking it, a run holds no lock yet: a
// directory changed in the last minute is never taken for abandoned.
constexpr time_t settleSeconds = 60;

// A run that was killed outright leaves its staging directory behind; the
// next run removes those no run holds.
void removeAbandoned(const std::string& parent) {
  Fd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  auto names = namesIn(dir.get(), parent);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.starts_with(stagePrefix)) continue;
    Fd stage(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (stage.get() < 0 || fstat(stage.get(), &status) != 0) continue;
    if (status.st_mtime > time(nullptr) - settleSeconds || !lockStage(stage.get())) continue;
    removeTree(parent + "/" + name);
  }
}

// A new staging directory, locked: its path and the descriptor that holds the lock.
base::Expected<std::pair<std::string, int>> makeStagingDir(const std::string& parent) {
  removeAbandoned(parent);
  std::string pattern = parent + "/" + stagePrefix + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return base::fail(stageError(base::errnoError("mkdtemp " + parent, errno)));
  Fd held(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (held.get() < 0 || !lockStage(held.get())) {
    const int error = errno;
    removeTree(pattern);
    return base::fail(stageError(base::errnoError("lock " + pattern, error)));
  }
  return std::pair<std::string, int>(pattern, held.release());
}

}  // namespace

std::string stagingParent() {
  const char* chosen = std::getenv("TOLVIK_STAGING_DIR");
  return chosen != nullptr && *chosen != '\0' ? base::cleanPath(chosen) : defaultParent;
}

base::Expected<Staging> Staging::Stage(const trust::SumList& list, const std::string& packagesRoot,
                                       const std::vector<const registry::Package*>& packages,
                                       const std::string& parent, const std::function<int()>& interrupted) {
  auto absolute = base::absPath(packagesRoot);
  if (!absolute) return std::unexpected(absolute.error());
  const std::string root = base::cleanPath(*absolute);
  std::vector<Unit> units;
  for (const registry::Package* pkg : packages) {
    if (!pkg->Available) continue;  // it fails on its own when its turn comes
    if (auto added = addUnits(root, *pkg, units); !added) return std::unexpected(added.error());
  }
  Fd rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) return base::fail(stageError(base::errnoError("open " + root, errno)));

  Copier measure(list, root, -1, interrupted);
  for (const Unit& unit : units) {
    if (auto checked = measure.copy(rootFd.get(), unit); !checked) return std::unexpected(checked.error());
  }
  if (auto ready = prepareParent(parent); !ready) return std::unexpected(ready.error());
  if (auto space = checkSpace(parent, measure.need()); !space) return std::unexpected(space.error());
  auto made = makeStagingDir(parent);
  if (!made) return std::unexpected(made.error());
  const std::string dir = made->first;

  Staging staging(dir, made->second);  // from here on, a failure removes the directory
  Copier copier(list, root, made->second, interrupted);
  for (const Unit& unit : units) {
    if (auto copied = copier.copy(rootFd.get(), unit); !copied) return std::unexpected(copied.error());
  }
  for (const registry::Package* pkg : packages) {
    if (!pkg->Available) continue;
    registry::Package staged = *pkg;
    staged.AbsDir = base::joinPath(dir, *relativeTo(root, pkg->AbsDir, ""));
    staged.AbsScript = base::joinPath(dir, *relativeTo(root, pkg->AbsScript, ""));
    staging.packages_.emplace(pkg->Name, std::move(staged));
  }
  return staging;
}

Staging::Staging(Staging&& other) noexcept
    : dir_(std::move(other.dir_)), lock_(std::exchange(other.lock_, -1)), packages_(std::move(other.packages_)) {
  other.dir_.clear();
}

Staging::~Staging() {
  if (!dir_.empty()) removeTree(dir_);
  if (lock_ >= 0) close(lock_);
}

const registry::Package& Staging::Staged(const registry::Package& pkg) const {
  auto it = packages_.find(pkg.Name);
  return it == packages_.end() ? pkg : it->second;
}

}  // namespace tolvik::installer
