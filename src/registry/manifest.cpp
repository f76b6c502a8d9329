// Manifest decoding. A manifest in the plain block style is outlined without
// libyaml (registry/plain_outline.cpp); any other text in one pass over
// libyaml's events. That pass applies the
// nesting limit and keeps an outline of the first document: the top-level
// value, the entries of the collections at most two levels deep and those of
// anchored collections. The decoder never looks deeper than two levels (a
// value, and the items or pairs of that value), so an alias only ever stands
// for one kept node, and no document, however its aliases are nested, costs
// more than its event count.
#include "registry/manifest.h"

#include <yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "registry/plain_outline.h"

namespace tolvik::registry {
namespace {

using TextField = std::string Package::*;
using ListField = std::vector<std::string> Package::*;
using MapField = std::map<std::string, std::string> Package::*;

struct Field {
  std::string_view key;
  std::variant<TextField, ListField, MapField> target;
};

const Field fields[] = {
    {"name", &Package::Name},
    {"version", &Package::Version},
    {"description", &Package::Description},
    {"author", &Package::Author},
    {"homepage", &Package::Homepage},
    {"install_dir", &Package::InstallDir},
    {"script_path", &Package::ScriptPath},
    {"dependencies", &Package::Dependencies},
    {"post_install", &Package::PostInstall},
    {"pre_install", &Package::PreInstall},
    {"env_vars", &Package::EnvVars},
    {"tags", &Package::Tags},
    {"checksum", &Package::Checksum},
};
static_assert(std::size(fields) <= 32, "KeysSeen keeps one bit per field");

const Field* findField(std::string_view key) {
  for (const Field& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

Mark markOf(const yaml_mark_t& mark) { return {static_cast<int>(mark.line) + 1, static_cast<int>(mark.column) + 1}; }

// The place of a byte offset, for the reader's errors (bad UTF-8), which carry
// no mark: lines end at "\n", "\r\n" or "\r"; columns count characters.
Mark markAtOffset(std::string_view bytes, std::size_t offset) {
  Mark mark{1, 1};
  const std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // the reader skips a byte-order mark
  for (std::size_t i = start; i < offset && i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n' || (byte == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++mark.line;
      mark.column = 1;
    } else if (byte != '\r' && (byte & 0xC0) != 0x80) {
      ++mark.column;
    }
  }
  return mark;
}

// What a manifest may cost. libyaml's scanner spends time proportional to the
// flow nesting depth on every token: a 200 KiB text of nested "[" took hours.
// Real manifests are a few hundred bytes.
constexpr int maxNestingDepth = 64;

std::string_view anchorOf(const yaml_event_t& event) {
  const yaml_char_t* anchor = nullptr;
  if (event.type == YAML_SCALAR_EVENT) anchor = event.data.scalar.anchor;
  if (event.type == YAML_SEQUENCE_START_EVENT) anchor = event.data.sequence_start.anchor;
  if (event.type == YAML_MAPPING_START_EVENT) anchor = event.data.mapping_start.anchor;
  return anchor == nullptr ? std::string_view() : reinterpret_cast<const char*>(anchor);
}

// Reads the first document of a YAML text into an Outline, event by event.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  ~Reader() { yaml_parser_delete(&parser_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Fails on the first collection nested over the limit, else on the first
  // syntax error, alias without an anchor or anchor named twice, else on text after the value of
  // a document not closed by "..." that does not start a next document.
  std::expected<Outline, ManifestError> read() {
    yaml_event_t event;
    bool implicitEnd = false;
    for (bool more = true; more;) {
      if (!yaml_parser_parse(&parser_, &event)) return std::unexpected(composeError_.value_or(syntaxError()));
      if (event.type == YAML_DOCUMENT_END_EVENT) implicitEnd = event.data.document_end.implicit != 0;
      more = event.type != YAML_DOCUMENT_END_EVENT && event.type != YAML_STREAM_END_EVENT;
      const bool tooDeep = take(event);
      yaml_event_delete(&event);
      if (tooDeep) {
        return std::unexpected(
            ManifestError{"清单嵌套超过 " + std::to_string(maxNestingDepth) + " 层", "", tooDeepAt_});
      }
    }
    if (composeError_) return std::unexpected(*composeError_);
    if (implicitEnd && !endsCleanly()) return std::unexpected(syntaxError());
    return std::move(outline_);
  }

 private:
  // Without an explicit "..." the document's end event comes as soon as the
  // top-level value is complete, so whatever stands after the value still
  // belongs to the first document: it must be the start of a next document
  // ("---") or the end of the text.
  bool endsCleanly() {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser_, &event)) return false;
    yaml_event_delete(&event);
    return true;
  }

  ManifestError syntaxError() const {
    const Mark mark = parser_.error == YAML_READER_ERROR ? markAtOffset(bytes_, parser_.problem_offset)
                                                         : markOf(parser_.problem_mark);
    return {"YAML 语法错误", parser_.problem != nullptr ? parser_.problem : "", mark};
  }

  // Takes one event into the outline; true when it opens a collection over
  // the nesting limit. After an alias without an anchor or a second anchor of
  // the same name, only the nesting is followed: that error stands unless the
  // nesting limit is crossed.
  bool take(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (++depth_ > maxNestingDepth) {
          tooDeepAt_ = markOf(event.start_mark);
          return true;
        }
        if (!composeError_) open(event);
        return false;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth_;
        if (!composeError_) openEntries_.pop_back();
        return false;
      case YAML_SCALAR_EVENT:
        if (!composeError_) scalar(event);
        return false;
      case YAML_ALIAS_EVENT:
        if (!composeError_) alias(event);
        return false;
      default: return false;
    }
  }

  void open(const yaml_event_t& event) {
    Node node{event.type == YAML_SEQUENCE_START_EVENT ? Kind::sequence : Kind::mapping, markOf(event.start_mark)};
    const std::string_view anchor = anchorOf(event);
    if (depth_ <= 2 || !anchor.empty()) {
      node.entries = static_cast<int>(outline_.collections.size());
      outline_.collections.emplace_back();
    }
    place(node, anchor);
    openEntries_.push_back(node.entries);
  }

  void scalar(const yaml_event_t& event) {
    Node node{Kind::scalar, markOf(event.start_mark)};
    node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    const std::string_view anchor = anchorOf(event);
    if (openEntries_.empty() || openEntries_.back() >= 0 || !anchor.empty()) {
      node.textAt = outline_.texts.size();
      node.textSize = event.data.scalar.length;
      outline_.texts.append(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
    }
    place(node, anchor);
  }

  void alias(const yaml_event_t& event) {
    auto anchored = anchors_.find(std::string(reinterpret_cast<const char*>(event.data.alias.anchor)));
    if (anchored == anchors_.end()) {
      composeError_ = ManifestError{"YAML 语法错误", "found undefined alias", markOf(event.start_mark)};
      return;
    }
    place(anchored->second, {});
  }

  // Adds a node to the collection it stands in (or makes it the document's
  // value) and to the anchors.
  void place(const Node& node, std::string_view anchor) {
    if (openEntries_.empty()) {
      outline_.root = node;
    } else if (openEntries_.back() >= 0) {
      outline_.collections[static_cast<std::size_t>(openEntries_.back())].push_back(node);
    }
    if (anchor.empty()) return;
    if (!anchors_.emplace(anchor, node).second) {
      composeError_ = ManifestError{"YAML 语法错误", "second occurrence", node.mark};  // of the anchor
    }
  }

  std::string_view bytes_;
  yaml_parser_t parser_{};
  Outline outline_;
  std::vector<int> openEntries_;  // per open collection, its Node::entries
  std::unordered_map<std::string, Node> anchors_;
  std::optional<ManifestError> composeError_;
  int depth_ = 0;
  Mark tooDeepAt_;
};

using Step = std::expected<void, ManifestError>;

std::unexpected<ManifestError> failAt(const Node& node, std::string what) {
  return std::unexpected(ManifestError{std::move(what), "", node.mark});
}

std::unexpected<ManifestError> shapeError(std::string_view key, const Node& node, std::string_view expected) {
  return failAt(node, std::string(key) + " 应为" + std::string(expected));
}

// The top-level keys met so far: the known ones by their place in `fields`,
// the others (rare) in a set made when the first one comes.
class KeysSeen {
 public:
  // False when `key` was met before; `field` is its entry in `fields`, if any.
  bool firstTime(std::string_view key, const Field* field) {
    if (field != nullptr) {
      const auto bit = std::uint32_t(1) << (field - fields);
      const bool first = (known_ & bit) == 0;
      known_ |= bit;
      return first;
    }
    return others_.insert(key).second;
  }

 private:
  std::uint32_t known_ = 0;
  std::unordered_set<std::string_view> others_;
};

// Decodes an outline into the fields of a manifest.
class Decoder {
 public:
  explicit Decoder(const Outline& outline) : outline_(outline) {}

  std::expected<DecodedManifest, ManifestError> decode() {
    DecodedManifest out;
    if (!outline_.root || isNull(*outline_.root)) return out;
    const Node& root = *outline_.root;
    if (root.kind != Kind::mapping) return failAt(root, "清单的顶层应为映射");
    const std::vector<Node>& pairs = outline_.entriesOf(root);
    out.marks.keys.reserve(pairs.size() / 2);
    KeysSeen seen;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const Node& key = pairs[i];
      if (key.kind != Kind::scalar) continue;  // no field has such a key
      std::string_view name = outline_.text(key);
      const Field* field = findField(name);
      if (!seen.firstTime(name, field)) return failAt(key, "重复的键 " + std::string(name));
      out.marks.keys.emplace_back(name, key.mark);
      if (field == nullptr) continue;
      auto decoded = decodeField(*field, pairs[i + 1], out);
      if (!decoded) return std::unexpected(decoded.error());
    }
    out.marks.withNUL = std::move(withNUL_);
    return out;
  }

 private:
  // Null is only ever written plain: ~, null, Null, NULL or nothing at all.
  bool isNull(const Node& node) const {
    if (node.kind != Kind::scalar || !node.plain) return false;
    std::string_view text = outline_.text(node);
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
  }

  // A scalar's text; null gives the empty text.
  std::string textOf(const Node& node) const { return isNull(node) ? std::string() : std::string(outline_.text(node)); }

  Step decodeField(const Field& field, const Node& value, DecodedManifest& out) {
    Package& pkg = out.package;
    if (auto* text = std::get_if<TextField>(&field.target)) return decodeText(field.key, value, pkg.*(*text));
    if (auto* list = std::get_if<ListField>(&field.target)) {
      std::vector<Mark>* marks = *list == &Package::Dependencies ? &out.marks.dependencies : nullptr;
      return decodeList(field.key, value, pkg.*(*list), marks);
    }
    return decodeMap(field.key, value, pkg.*std::get<MapField>(field.target), out.marks.envVars);
  }

  Step decodeText(std::string_view key, const Node& value, std::string& out) {
    if (value.kind != Kind::scalar) return shapeError(key, value, "文本");
    out = textOf(value);
    noteNUL(key, value);
    return {};
  }

  Step decodeList(std::string_view key, const Node& value, std::vector<std::string>& out, std::vector<Mark>* marks) {
    if (isNull(value)) return {};
    if (value.kind != Kind::sequence) return shapeError(key, value, "列表");
    for (const Node& node : outline_.entriesOf(value)) {
      if (node.kind != Kind::scalar) return shapeError(key, node, "文本的列表");
      if (isNull(node)) continue;
      out.emplace_back(outline_.text(node));
      noteNUL(key, node);
      if (marks != nullptr) marks->push_back(node.mark);
    }
    return {};
  }

  Step decodeMap(std::string_view key, const Node& value, std::map<std::string, std::string>& out,
                 std::vector<std::pair<std::string, Mark>>& marks) {
    if (isNull(value)) return {};
    if (value.kind != Kind::mapping) return shapeError(key, value, "映射");
    const std::vector<Node>& pairs = outline_.entriesOf(value);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const Node& name = pairs[i];
      const Node& text = pairs[i + 1];
      if (name.kind != Kind::scalar) return shapeError(key, name, "文本到文本的映射");
      if (text.kind != Kind::scalar) return shapeError(key, text, "文本到文本的映射");
      std::string variable = textOf(name);
      const bool added = out.emplace(variable, textOf(text)).second;
      if (!added) return failAt(name, "重复的键 " + std::string(key) + "." + variable);
      marks.emplace_back(variable, name.mark);
      if (holdsNUL(name) || holdsNUL(text)) {
        const std::string where = std::string(key) + "." + variable;
        noteNUL(where, name);
        noteNUL(where, text);
      }
    }
    return {};
  }

  bool holdsNUL(const Node& scalar) const { return outline_.text(scalar).find('\0') != std::string_view::npos; }

  void noteNUL(std::string_view key, const Node& scalar) {
    if (holdsNUL(scalar)) withNUL_.emplace_back(key, scalar.mark);
  }

  const Outline& outline_;
  std::vector<std::pair<std::string, Mark>> withNUL_;
};

std::string placeText(const Mark& mark) {
  return "第 " + std::to_string(mark.line) + " 行第 " + std::to_string(mark.column) + " 列";
}

}  // namespace

std::vector<std::string_view> manifestKeys() {
  std::vector<std::string_view> keys;
  for (const Field& field : fields) keys.push_back(field.key);
  return keys;
}

std::string ManifestError::reason() const { return detail.empty() ? what : what + ": " + detail; }

std::string ManifestError::message() const {
  std::string text = what;
  if (mark.known()) text += " (" + placeText(mark) + ")";
  return detail.empty() ? text : text + ": " + detail;
}

std::expected<DecodedManifest, ManifestError> decodeManifestMarked(std::string_view bytes) {
  if (bytes.size() > maxManifestBytes) return std::unexpected(ManifestError{"清单超过 1 MiB", "", {}});
  // Nearly every manifest is read without libyaml; libyaml reads the rest and
  // gives every syntax error.
  if (std::optional<Outline> plain = readPlainOutline(bytes)) return Decoder(*plain).decode();
  auto outline = Reader(bytes).read();
  if (!outline) return std::unexpected(outline.error());
  return Decoder(*outline).decode();
}

base::Expected<Package> decodeManifest(std::string_view bytes) {
  auto decoded = decodeManifestMarked(bytes);
  if (!decoded) return base::fail(decoded.error().message());
  return std::move(decoded->package);
}

}  // namespace tolvik::registry
