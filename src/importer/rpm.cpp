/*
 * Reads the metadata of a binary .rpm. It walks the fixed-size lead, then the signature header,
 * then the main header, which starts at the next 8-byte boundary. Each header goes through
 * readHeaderAt, which bounds its size before reading it and passes the bytes to parseRpmHeader.
 * RpmHeader::strings and numbers then look up tags in the copied data store. The signature header
 * serves only to check the file's total length, and rpmMeta turns the main header into a
 * PackageMeta.
 */
#include "importer/rpm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvik::importer {

namespace {

constexpr std::size_t leadSize = 96;
constexpr std::size_t introSize = 16;  // magic, reserved, index count, store size
// These caps on a header's index count and store size are checked before the header's full length
// is read into memory.
constexpr std::uint32_t maxEntries = 1 << 16;
constexpr std::uint32_t maxStore = 64 << 20;

enum Tag : std::uint32_t {
  Name = 1000,
  Version = 1001,
  Release = 1002,
  Epoch = 1003,
  Summary = 1004,
  Arch = 1022,
  OldFileNames = 1027,
  ProvideName = 1047,
  RequireFlags = 1048,
  RequireName = 1049,
  RequireVersion = 1050,
  ProvideFlags = 1112,
  ProvideVersion = 1113,
  DirIndexes = 1116,
  BaseNames = 1117,
  DirNames = 1118,
};

// In the signature header: the length of the main header and the payload.
constexpr std::uint32_t sizeTag = 1000;

enum Type : std::uint32_t { Int32 = 4, String = 6, StringArray = 8, I18nString = 9 };

// Dependency sense bits. senseRpmlib marks requirements on rpmlib features, which relations can
// drop.
constexpr std::uint32_t senseLess = 0x02, senseGreater = 0x04, senseEqual = 0x08, senseRpmlib = 1u << 24;

// Reads four bytes starting at at, most significant first: 00 00 01 02 gives 258. The caller must
// keep at + 4 within bytes.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Less or greater together with equal give the inclusive operators. With no bits set the relation
// is bare, and if both strict bits are set without equal, Less wins.
Op senseOp(std::uint32_t flags) {
  const bool less = flags & senseLess, greater = flags & senseGreater, equal = flags & senseEqual;
  if (less && equal) return Op::LessEqual;
  if (greater && equal) return Op::GreaterEqual;
  if (less) return Op::Less;
  if (greater) return Op::Greater;
  if (equal) return Op::Equal;
  return Op::None;
}

// Name, flags and version arrays of one kind of relation, zipped.
std::vector<Relation> relations(const RpmHeader& header, std::uint32_t names, std::uint32_t flags,
                                std::uint32_t versions, bool dropRpmlib) {
  const auto nameList = header.strings(names);
  const auto flagList = header.numbers(flags);
  const auto versionList = header.strings(versions);
  std::vector<Relation> out;
  for (std::size_t i = 0; i < nameList.size(); ++i) {
    // Missing flags count as 0 and missing versions as empty, so shorter arrays give bare
    // relations instead of failing. An empty version also clears any operator.
    const std::uint32_t sense = i < flagList.size() ? flagList[i] : 0;
    if (dropRpmlib && ((sense & senseRpmlib) || nameList[i].starts_with("rpmlib("))) continue;
    Relation relation{nameList[i], senseOp(sense), i < versionList.size() ? versionList[i] : ""};
    if (relation.version.empty()) relation.op = Op::None;
    out.push_back(std::move(relation));
  }
  return out;
}

std::vector<std::string> filePaths(const RpmHeader& header) {
  auto old = header.strings(OldFileNames);
  if (!old.empty()) return old;
  const auto base = header.strings(BaseNames);
  const auto dirs = header.strings(DirNames);
  const auto index = header.numbers(DirIndexes);
  std::vector<std::string> paths;
  // Pairs past the shorter of the base-name and index lists are skipped, and so is any index
  // beyond the directory list. Directories /usr/bin/ and /etc/, base names ls and x.conf, and
  // indexes 0 and 1 give /usr/bin/ls and /etc/x.conf.
  for (std::size_t i = 0; i < base.size() && i < index.size(); ++i)
    if (index[i] < dirs.size()) paths.push_back(dirs[index[i]] + base[i]);
  return paths;
}

std::string first(const std::vector<std::string>& list) { return list.empty() ? "" : list.front(); }

// Reads exactly `size` bytes at `offset`; a short file is an error.
base::Expected<std::string> readAt(int fd, std::size_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  // pread leaves the descriptor's offset alone but may return fewer bytes than asked, so the loop
  // runs until size bytes arrive. An interrupted call is retried, and end of file before then
  // counts as truncation.
  while (done < size) {
    const ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(base::errnoError("read", errno));
    if (got == 0) return base::fail("文件被截断");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

// Reads the header structure at `offset`: its intro first, then the rest.
base::Expected<RpmHeader> readHeaderAt(int fd, std::size_t offset, std::size_t& used) {
  // The 16-byte intro holds the entry count and store size, which are checked against the caps.
  // Only then is the whole header, intro included, read again from offset, taking 16 + 16 *
  // entries + store bytes.
  auto intro = readAt(fd, offset, introSize);
  if (!intro) return std::unexpected(intro.error());
  const std::uint32_t entries = bigEndian(*intro, 8), store = bigEndian(*intro, 12);
  if (intro->compare(0, 3, "\x8e\xad\xe8") != 0) return base::fail("头部标记不对");
  if (entries > maxEntries || store > maxStore) return base::fail("头部大小超出范围");
  auto whole = readAt(fd, offset, introSize + std::size_t{entries} * 16 + store);
  if (!whole) return std::unexpected(whole.error());
  return parseRpmHeader(*whole, used);
}

// The signature header records the length of the main header and payload;
// a file of another length was cut short, or has bytes added, after the headers.
base::Expected<void> checkSize(int fd, const RpmHeader& signature, std::size_t mainAt) {
  const auto recorded = signature.numbers(sizeTag);
  if (recorded.empty()) return {};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(base::errnoError("stat", errno));
  // The recorded value covers everything from the main header on. With mainAt 1184 and a recorded
  // 5000, the file must be exactly 6184 bytes, and any other length fails.
  if (static_cast<std::size_t>(status.st_size) != mainAt + recorded.front()) return base::fail("文件被截断");
  return {};
}

base::Expected<PackageMeta> readOpen(int fd) {
  auto lead = readAt(fd, 0, leadSize);
  if (!lead) return std::unexpected(lead.error());
  if (lead->compare(0, 4, "\xed\xab\xee\xdb") != 0) return base::fail("不是 RPM 文件");
  // Bytes 6 and 7 hold the lead's package type, which must be zero, the binary type.
  if ((*lead)[6] != 0 || (*lead)[7] != 0) return base::fail("这是源码包，不是二进制包");
  std::size_t signatureSize = 0, mainSize = 0;
  auto signature = readHeaderAt(fd, leadSize, signatureSize);
  if (!signature) return std::unexpected(signature.error());
  // A 1084-byte signature header rounds up to 1088, so the main header starts at 96 + 1088 = 1184.
  const std::size_t mainAt = leadSize + (signatureSize + 7) / 8 * 8;
  auto main = readHeaderAt(fd, mainAt, mainSize);
  if (!main) return std::unexpected(main.error());
  if (auto whole = checkSize(fd, *signature, mainAt); !whole) return std::unexpected(whole.error());
  return rpmMeta(*main);
}

}  // namespace

std::vector<std::string> RpmHeader::strings(std::uint32_t tag) const {
  auto found = entries.find(tag);
  if (found == entries.end()) return {};
  const Entry& entry = found->second;
  if (entry.type != String && entry.type != StringArray && entry.type != I18nString) return {};
  std::vector<std::string> out;
  std::size_t at = entry.offset;
  // An I18N string holds one text per language; the first is the default.
  const std::uint32_t wanted = entry.type == StringArray ? entry.count : 1;
  // A STRING_ARRAY yields count strings, while STRING and I18NSTRING yield one. Each string runs
  // to the next NUL. A string without a NUL, or an offset past the store, empties the whole
  // result.
  for (std::uint32_t i = 0; i < wanted; ++i) {
    const std::size_t end = store.find('\0', at);
    if (end == std::string::npos) return {};
    out.push_back(store.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::uint32_t> RpmHeader::numbers(std::uint32_t tag) const {
  auto found = entries.find(tag);
  if (found == entries.end() || found->second.type != Int32 || found->second.offset > store.size()) return {};
  const Entry& entry = found->second;
  // The offset must be 4-aligned, and count * 4 bytes must fit in the store after it; otherwise
  // the tag reads as empty.
  if (entry.offset % 4 != 0 || std::size_t{entry.count} * 4 > store.size() - entry.offset) return {};
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < entry.count; ++i) out.push_back(bigEndian(store, entry.offset + 4 * i));
  return out;
}

base::Expected<RpmHeader> parseRpmHeader(std::string_view bytes, std::size_t& used) {
  if (bytes.size() < introSize || bytes.substr(0, 3) != "\x8e\xad\xe8") return base::fail("头部标记不对");
  const std::uint32_t count = bigEndian(bytes, 8), storeSize = bigEndian(bytes, 12);
  if (count > maxEntries || storeSize > maxStore) return base::fail("头部大小超出范围");
  const std::size_t indexEnd = introSize + std::size_t{count} * 16;
  if (bytes.size() < indexEnd + storeSize) return base::fail("文件被截断");
  RpmHeader header;
  header.store = std::string(bytes.substr(indexEnd, storeSize));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = introSize + std::size_t{i} * 16;
    // Each 16-byte index entry holds tag, type, offset and count, in that order. An entry pointing
    // past the store is an error unless its count is zero.
    RpmHeader::Entry entry{bigEndian(bytes, at + 4), bigEndian(bytes, at + 8), bigEndian(bytes, at + 12)};
    if (entry.offset >= storeSize && entry.count > 0) return base::fail("头部数据越界");
    // When a tag repeats, emplace keeps the first entry.
    header.entries.emplace(bigEndian(bytes, at), entry);
  }
  used = indexEnd + storeSize;
  return header;
}

base::Expected<PackageMeta> rpmMeta(const RpmHeader& header) {
  PackageMeta meta;
  meta.family = Family::Rpm;
  meta.name = first(header.strings(Name));
  const std::string version = first(header.strings(Version)), release = first(header.strings(Release));
  meta.arch = first(header.strings(Arch));
  if (meta.name.empty() || version.empty() || meta.arch.empty()) return base::fail("头部缺少名称、版本或架构");
  const auto epoch = header.numbers(Epoch);
  // Epoch 2, version 1.4 and release 3.el9 give 2:1.4-3.el9. Without an epoch or release, that
  // part is left out.
  meta.version =
      (epoch.empty() ? "" : std::to_string(epoch.front()) + ":") + version + (release.empty() ? "" : "-" + release);
  meta.summary = first(header.strings(Summary));
  for (Relation& require : relations(header, RequireName, RequireFlags, RequireVersion, true))
    meta.depends.push_back({std::move(require)});
  meta.provides = relations(header, ProvideName, ProvideFlags, ProvideVersion, false);
  meta.files = filePaths(header);
  return meta;
}

base::Expected<PackageMeta> readRpm(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::errnoError("open " + path, errno));
  auto meta = readOpen(fd);
  ::close(fd);
  if (!meta) return base::failWrap("读取 " + path + " 失败: ", meta.error());
  meta->path = path;
  return meta;
}

}  // namespace tolvik::importer
