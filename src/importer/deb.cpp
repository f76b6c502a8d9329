/*
 * Reads a Debian package's metadata without unpacking its payload. readDeb has controlArchive scan
 * the outer ar archive for the first control.tar member, read its bytes, and then read every later
 * member to the end. That pass proves the file is whole and holds a data.tar. controlFile opens
 * those bytes as a tar, possibly compressed, and takes out `control`. parseDebControl splits its
 * first paragraph into fields and parses the relation fields with parseDebRelations. Each failure
 * comes back as an Expected error, and readDeb prefixes it with the file path.
 */
#include "importer/deb.h"

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>

#include "base/text.h"

namespace tolvik::importer {

namespace {

// Members bigger than this are no control archive of any real package.
constexpr la_int64_t maxControlSize = 64 << 20;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only the inner tar reader gets decompression filters. controlArchive's ar reader returns members
// exactly as stored, and the caller adds the tar format.
ArchivePtr newReader() {
  ArchivePtr reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_xz(reader.get());
  archive_read_support_filter_zstd(reader.get());
  return reader;
}

std::string archiveMessage(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "无法读取的归档";
}

base::Expected<std::string> readMember(archive* reader, la_int64_t size) {
  // A negative size means the header gave none.
  if (size < 0 || size > maxControlSize) return base::fail("成员过大");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  la_ssize_t got = archive_read_data(reader, bytes.data(), bytes.size());
  // The whole member must arrive in this one call, and a shorter count is treated as failure.
  if (got < 0 || got != size) return base::fail(archiveMessage(reader));
  return bytes;
}

// Finds the first entry whose name `wanted` accepts and returns its bytes.
template <class Wanted>
base::Expected<std::string> findEntry(archive* reader, Wanted wanted, const std::string& what) {
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return base::fail("缺少 " + what);
    // ARCHIVE_WARN is tolerated, while ARCHIVE_FAILED and ARCHIVE_FATAL stop the search.
    if (status < ARCHIVE_WARN) return base::fail(archiveMessage(reader));
    const char* name = archive_entry_pathname(entry);
    // The reader is left just past this entry's data, where checkRest continues.
    if (name != nullptr && wanted(std::string_view(name))) return readMember(reader, archive_entry_size(entry));
  }
}

// Reads the members after the control archive to the end, so that a file cut
// short anywhere, its payload included, is refused here and not on the
// target. (Read, not skipped: a skip seeks past the end of a cut file unnoticed.)
base::Expected<void> checkRest(archive* reader) {
  bool dataSeen = false;
  std::string buffer(1 << 16, '\0');
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return base::fail(archiveMessage(reader));
    const char* name = archive_entry_pathname(entry);
    // Any name starting with data.tar counts, whatever its compression suffix.
    dataSeen = dataSeen || (name != nullptr && std::string_view(name).starts_with("data.tar"));
    la_ssize_t got = 0;
    // archive_read_data returns 0 at the end of a member and a negative value on error.
    while ((got = archive_read_data(reader, buffer.data(), buffer.size())) > 0) {
    }
    if (got < 0) return base::fail(archiveMessage(reader));
  }
  if (!dataSeen) return base::fail("缺少 data.tar");
  return {};
}

base::Expected<std::string> controlArchive(const std::string& path) {
  ArchivePtr outer(archive_read_new(), archive_read_free);
  archive_read_support_format_ar(outer.get());
  // 65536 is the read block size.
  if (archive_read_open_filename(outer.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
    return base::fail(archiveMessage(outer.get()));
  auto isControl = [](std::string_view name) {
    return name == "control.tar" || name == "control.tar.gz" || name == "control.tar.xz" || name == "control.tar.zst";
  };
  // findEntry passes over members before the control member, and checkRest sees only those after
  // it. A data.tar placed before control.tar is therefore never counted and is reported missing.
  auto control = findEntry(outer.get(), isControl, "control.tar");
  if (!control) return control;
  if (auto rest = checkRest(outer.get()); !rest) return std::unexpected(rest.error());
  return control;
}

base::Expected<std::string> controlFile(const std::string& tarBytes) {
  ArchivePtr inner = newReader();
  archive_read_support_format_tar(inner.get());
  if (archive_read_open_memory(inner.get(), tarBytes.data(), tarBytes.size()) != ARCHIVE_OK)
    return base::fail(archiveMessage(inner.get()));
  // Tar entries may carry a "./" prefix.
  auto isControl = [](std::string_view name) { return name == "control" || name == "./control"; };
  return findEntry(inner.get(), isControl, "control");
}

// The fields of one paragraph; continuation lines are joined with "\n".
std::map<std::string, std::string> controlFields(std::string_view text) {
  std::map<std::string, std::string> fields;
  std::string* last = nullptr;
  // Only the first paragraph is read: the first empty line ends the loop.
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) break;
    if ((line.front() == ' ' || line.front() == '\t') && last != nullptr) {
      *last += "\n" + std::string(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Keys are lowercased, so "Pre-Depends" is found as "pre-depends", and a repeated key
    // overwrites the earlier value. "Package: Foo" gives fields["package"]="Foo".
    last = &fields[base::toLower(line.substr(0, colon))];
    *last = std::string(base::trimSpace(line.substr(colon + 1)));
  }
  return fields;
}

Op parseOp(std::string_view op) {
  // The old single "<" and ">" forms are read as <= and >=.
  if (op == "<<") return Op::Less;
  if (op == "<=" || op == "<") return Op::LessEqual;
  if (op == "=") return Op::Equal;
  if (op == ">=" || op == ">") return Op::GreaterEqual;
  if (op == ">>") return Op::Greater;
  return Op::None;
}

// Removes every "[...]" and, outside parentheses, every "<...>" (inside
// them "<<" and "<=" are operators).
std::string withoutRestrictions(std::string_view text) {
  std::string out;
  char closing = 0;
  int depth = 0;
  for (char c : text) {
    if (closing != 0) {
      if (c == closing) closing = 0;
      continue;
    }
    // depth keeps "<<" and "<=" inside parentheses. "a [amd64] <!nocheck>, b (<< 2)" becomes "a  ,
    // b (<< 2)".
    if (c == '[' || (c == '<' && depth == 0)) {
      closing = c == '[' ? ']' : '>';
      continue;
    }
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    out += c;
  }
  return out;
}

base::Expected<Relation> parseRelation(std::string_view text) {
  text = base::trimSpace(text);
  Relation relation;
  const std::size_t open = text.find('(');
  std::string_view name = base::trimSpace(text.substr(0, open));
  // An architecture qualifier is dropped: "c:any" gives "c".
  if (auto colon = name.find(':'); colon != std::string_view::npos) name = name.substr(0, colon);
  if (name.empty()) return base::fail("依赖字段无法解析: " + std::string(text));
  relation.name = base::toLower(name);
  if (open == std::string_view::npos) return relation;
  const std::size_t close = text.find(')', open);
  if (close == std::string_view::npos) return base::fail("依赖字段无法解析: " + std::string(text));
  std::string_view inside = base::trimSpace(text.substr(open + 1, close - open - 1));
  std::size_t opEnd = 0;
  while (opEnd < inside.size() && (inside[opEnd] == '<' || inside[opEnd] == '>' || inside[opEnd] == '=')) ++opEnd;
  relation.op = parseOp(inside.substr(0, opEnd));
  relation.version = std::string(base::trimSpace(inside.substr(opEnd)));
  if (relation.op == Op::None || relation.version.empty()) return base::fail("依赖字段无法解析: " + std::string(text));
  return relation;
}

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // Empty pieces are kept: "a,,b" gives "a", "", "b". Blank groups are skipped later, but a blank
  // alternative as in "a||b" fails for want of a name.
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

base::Expected<std::vector<Alternatives>> parseDebRelations(std::string_view text) {
  std::vector<Alternatives> groups;
  const std::string plain = withoutRestrictions(text);
  for (std::string_view group : splitOn(plain, ',')) {
    if (base::trimSpace(group).empty()) continue;
    Alternatives alternatives;
    for (std::string_view one : splitOn(group, '|')) {
      auto relation = parseRelation(one);
      if (!relation) return std::unexpected(relation.error());
      alternatives.push_back(std::move(*relation));
    }
    groups.push_back(std::move(alternatives));
  }
  return groups;
}

base::Expected<void> parseDebControl(std::string_view text, PackageMeta& meta) {
  auto fields = controlFields(text);
  // fields[key] inserts an empty value for a missing key, so both cases fail. Values were trimmed,
  // so whitespace alone also counts as missing.
  for (const char* key : {"package", "version", "architecture"})
    if (fields[key].empty()) return base::fail(std::string("control 缺少字段 ") + key);
  meta.name = base::toLower(fields["package"]);
  meta.version = fields["version"];
  meta.arch = fields["architecture"];
  // The summary is the description's first line, the text after "Description:".
  meta.summary = fields["description"].substr(0, fields["description"].find('\n'));
  // Pre-Depends groups come first, then Depends, in the same list.
  for (const char* key : {"pre-depends", "depends"}) {
    auto groups = parseDebRelations(fields[key]);
    if (!groups) return std::unexpected(groups.error());
    meta.depends.insert(meta.depends.end(), groups->begin(), groups->end());
  }
  auto provides = parseDebRelations(fields["provides"]);
  if (!provides) return std::unexpected(provides.error());
  // Only the first alternative of each Provides group is kept.
  for (Alternatives& group : *provides) meta.provides.push_back(std::move(group.front()));
  return {};
}

base::Expected<PackageMeta> readDeb(const std::string& path) {
  auto wrapped = [&](const base::Error& cause) { return base::failWrap("读取 " + path + " 失败: ", cause); };
  auto tarBytes = controlArchive(path);
  if (!tarBytes) return wrapped(tarBytes.error());
  auto control = controlFile(*tarBytes);
  if (!control) return wrapped(control.error());
  PackageMeta meta;
  meta.family = Family::Deb;
  meta.path = path;
  if (auto parsed = parseDebControl(*control, meta); !parsed) return wrapped(parsed.error());
  return meta;
}

}  // namespace tolvik::importer
