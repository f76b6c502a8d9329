/*
 * Reads a packages root through a directory descriptor held open, and compares what it finds with
 * a list of sums. Root::Open takes the root's descriptor; Scan, Look and Read reach each path from
 * it one element at a time with O_NOFOLLOW, through openDirBeneath and openFileBeneath. Scan first
 * walks the folders in name order, recording links by their text and regular files by their mode,
 * then hashes the noted files in parallel, each reopened from the root. compareTree joins the
 * resulting Tree with the listed paths into one ordered list of differences.
 */
#include "trust/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/parallel.h"
#include "base/sha256.h"

namespace tolvik::trust {
namespace {

// O_NOFOLLOW together with O_DIRECTORY makes opening a link to a folder fail instead of entering
// it.
constexpr int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

std::string under(const std::string& relDir, const std::string& name) {
  return relDir.empty() ? name : relDir + "/" + name;
}

// Opens the folder `relDir` from `rootFd` one element at a time, never
// through a link: -1 with errno set (ELOOP or ENOTDIR for a link on the way).
int openDirBeneath(int rootFd, const std::string& relDir) {
  // The root is duplicated so the loop can close whatever it holds at each step without closing
  // the root; for an empty relDir the duplicate itself is returned, and the caller owns the
  // result.
  int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  std::size_t start = 0;
  while (fd >= 0 && start < relDir.size()) {
    std::size_t slash = relDir.find('/', start);
    if (slash == std::string::npos) slash = relDir.size();
    // Each element is opened relative to the previous folder: "a/b" opens "a" from the root, then
    // "b" from "a".
    int next = openat(fd, relDir.substr(start, slash - start).c_str(), dirFlags);
    // close may change errno, and callers read errno to tell ENOENT apart from other failures, so
    // the openat error is saved across the close.
    int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
    start = slash + 1;
  }
  return fd;
}

std::pair<std::string, std::string> splitLast(const std::string& relPath) {
  std::size_t slash = relPath.rfind('/');
  // A path with no slash lies directly in the root: "x" gives {"", "x"}, and "a/b/c" gives {"a/b",
  // "c"}.
  if (slash == std::string::npos) return {"", relPath};
  return {relPath.substr(0, slash), relPath.substr(slash + 1)};
}

// Opens a regular file under the root for reading; anything else fails
// without blocking.
base::Expected<int> openFileBeneath(int rootFd, const std::string& relPath, const std::string& shown) {
  auto [dir, name] = splitLast(relPath);
  Fd parent(openDirBeneath(rootFd, dir));
  if (parent.fd < 0) return std::unexpected(base::errnoError("open " + shown, errno));
  // O_NOFOLLOW fails on a link as the last element, and O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer; the fstat below then refuses it.
  int fd = openat(parent.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::errnoError("open " + shown, errno));
  struct stat status {};
  // The type is checked on the opened descriptor rather than the name, so what was checked is what
  // gets read; the caller owns the returned descriptor.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return base::fail("不是普通文件: " + shown);
  }
  return fd;
}

base::Expected<std::string> readLink(int dirFd, const std::string& name, const std::string& shown) {
  std::string target(4096, '\0');
  // readlinkat appends no terminator, so only the returned length sizes the text.
  ssize_t length = readlinkat(dirFd, name.c_str(), target.data(), target.size());
  if (length < 0) return std::unexpected(base::errnoError("readlink " + shown, errno));
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// One entry of a folder being walked: files are only noted here, to be
// hashed afterwards on all cores.
base::Expected<void> walkEntry(int dirFd, const std::string& relDir, const std::string& name, const std::string& root,
                               Tree& tree, std::vector<std::string>& files);

base::Expected<void> walk(int dirFd, const std::string& relDir, const std::string& root, Tree& tree,
                          std::vector<std::string>& files) {
  // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is passed
  // and dirFd stays open for the caller and for walkEntry.
  int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
  if (dir == nullptr) {
    if (listFd >= 0) close(listFd);
    return std::unexpected(base::errnoError("open " + root + "/" + relDir, errno));
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // All names are read and the stream is closed before recursing, so the walk holds one folder
  // descriptor per level. Sorting fixes the walk order, so the same first error is reported on
  // every run.
  closedir(dir);
  std::ranges::sort(names);
  for (const std::string& name : names) {
    auto walked = walkEntry(dirFd, relDir, name, root, tree, files);
    if (!walked) return walked;
  }
  return {};
}

base::Expected<void> walkEntry(int dirFd, const std::string& relDir, const std::string& name, const std::string& root,
                               Tree& tree, std::vector<std::string>& files) {
  const std::string rel = under(relDir, name);
  const std::string shown = root + "/" + rel;
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW reports a link as a link, so it is recorded by its text and never entered
  // or read through.
  if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(base::errnoError("stat " + shown, errno));
  if (S_ISDIR(status.st_mode)) {
    // A folder replaced by a link or a file after the stat fails here, because dirFlags refuse
    // both.
    Fd sub(openat(dirFd, name.c_str(), dirFlags));
    if (sub.fd < 0) return std::unexpected(base::errnoError("open " + shown, errno));
    return walk(sub.fd, rel, root, tree, files);
  }
  if (S_ISLNK(status.st_mode)) {
    auto target = readLink(dirFd, name, shown);
    if (!target) return std::unexpected(target.error());
    tree[rel] = Entry{Found{Listed::Kind::Link, "", *target}, 0};
    return {};
  }
  if (!S_ISREG(status.st_mode)) return base::fail("不是普通文件、目录或链接: " + shown);
  // The hash stays empty here and Scan fills it after the walk; links get mode 0.
  tree[rel] = Entry{Found{Listed::Kind::File, "", ""}, status.st_mode & 0777U};
  files.push_back(rel);
  return {};
}

// The file is reopened from the root by its whole relative path, because the walk's folder
// descriptors are closed by the time hashing runs.
base::Expected<std::string> hashFile(int rootFd, const std::string& relPath, const std::string& shown) {
  auto fd = openFileBeneath(rootFd, relPath, shown);
  if (!fd) return std::unexpected(fd.error());
  Fd held(*fd);
  return base::sha256Fd(held.fd, shown);
}

}  // namespace

base::Expected<Root> Root::Open(const std::string& path) {
  // libcrypto reads no configuration file of the machine: a static binary
  // cannot load the modules such a file may name, and it must act the same
  // on every machine.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  // The root path itself is opened normally, so links within it are followed; only paths below it
  // are reached without following links.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::errnoError("open " + path, errno));
  return Root(fd, path);
}

// The moved-from object keeps -1, so its destructor closes nothing and the descriptor is closed
// only once.
Root::Root(Root&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Root::~Root() {
  if (fd_ >= 0) close(fd_);
}

base::Expected<Tree> Root::Scan(const std::string& relDir) const {
  Tree tree;
  Fd dir(openDirBeneath(fd_, relDir));
  // A missing relDir, or a missing folder on the way to it, gives an empty tree; compareTree then
  // reports every listed path below it as missing.
  if (dir.fd < 0 && errno == ENOENT) return tree;
  if (dir.fd < 0) return std::unexpected(base::errnoError("open " + path_ + "/" + relDir, errno));
  std::vector<std::string> files;
  auto walked = walk(dir.fd, relDir, path_, tree, files);
  if (!walked) return std::unexpected(walked.error());
  // Each slot starts as a failure and is written only by the task for its own index, so no two
  // tasks share a slot; the loop below reports the first failing file in path order.
  std::vector<base::Expected<std::string>> sums(files.size(), base::fail(""));
  base::forEachIndex(files.size(), 1,
                     [&](std::size_t i) { sums[i] = hashFile(fd_, files[i], path_ + "/" + files[i]); });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!sums[i]) return std::unexpected(sums[i].error());
    tree[files[i]].found.sha256 = std::move(*sums[i]);
  }
  return tree;
}

base::Expected<std::optional<Entry>> Root::Look(const std::string& relPath) const {
  auto [dir, name] = splitLast(relPath);
  const std::string shown = path_ + "/" + relPath;
  Fd parent(openDirBeneath(fd_, dir));
  struct stat status {};
  // If the parent fails to open or the entry is absent, errno stays set, and the ENOENT check
  // below turns that into an empty optional.
  if (parent.fd >= 0 && fstatat(parent.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      auto target = readLink(parent.fd, name, shown);
      if (!target) return std::unexpected(target.error());
      return Entry{Found{Listed::Kind::Link, "", *target}, 0};
    }
    // Anything that is not a link is hashed as a file, so a folder or a device fails in
    // openFileBeneath as not a regular file.
    auto sum = hashFile(fd_, relPath, shown);
    if (!sum) return std::unexpected(sum.error());
    return Entry{Found{Listed::Kind::File, *sum, ""}, status.st_mode & 0777U};
  }
  if (errno == ENOENT) return std::optional<Entry>();
  return std::unexpected(base::errnoError("stat " + shown, errno));
}

base::Expected<std::string> Root::Read(const std::string& relPath) const {
  const std::string shown = path_ + "/" + relPath;
  auto fd = openFileBeneath(fd_, relPath, shown);
  if (!fd) return std::unexpected(fd.error());
  Fd held(*fd);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(held.fd, buffer, sizeof buffer);
    // Reads until read returns 0 instead of trusting a size, and retries a read interrupted by a
    // signal.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(base::errnoError("read " + shown, errno));
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::vector<Difference> compareTree(const SumList& list, const std::string& relDir, const Tree& tree) {
  std::vector<Difference> differences;
  // With relDir empty, every listed path counts; otherwise only the paths below relDir, the same
  // set a Scan of relDir would cover.
  std::vector<std::string> listed = relDir.empty() ? std::vector<std::string>{} : listedUnder(list, relDir);
  if (relDir.empty())
    for (const auto& [path, entry] : list.paths) listed.push_back(path);
  // The map merges both sides and orders the output. Listed paths start as not found and each
  // scanned path is marked found; a scanned path that was never listed enters as found and then
  // fails matchListed as not in the list.
  std::map<std::string, bool> paths;  // path -> found
  for (const std::string& path : listed) paths[path] = false;
  for (const auto& [path, entry] : tree) {
    // The list file and its signature at the top of the root are not listed themselves, so they
    // are skipped rather than reported as unlisted.
    if (relDir.empty() && (path == "SHA256SUMS" || path == "SHA256SUMS.p7s")) continue;
    paths[path] = true;
  }
  for (const auto& [path, found] : paths) {
    if (!found) {
      differences.push_back({path, missingListed(path)});
      continue;
    }
    auto matched = matchListed(list, path, tree.at(path).found);
    if (!matched) differences.push_back({path, matched.error()});
  }
  return differences;
}

}  // namespace tolvik::trust
