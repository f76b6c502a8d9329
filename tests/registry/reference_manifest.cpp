// The manifest decoder as it was first written, on libyaml's document API: a
// reference the one-pass decoder is compared with. Aliases are shared nodes in the
// document's node table, and the decoder only ever looks two levels down from
// the top mapping (a value, and the items or pairs of that value), so no
// document, however its aliases are nested, costs more than its node count.
#include "reference_manifest.h"

#include <yaml.h>

#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <variant>

namespace tolvik::registry::reference {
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

// The first document of a YAML text, with the parser that built it.
class Document {
 public:
  explicit Document(std::string_view bytes) : bytes_(bytes) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    documentLoaded_ = yaml_parser_load(&parser_, &document_) != 0;
    loaded_ = documentLoaded_ && endsCleanly();
  }
  ~Document() {
    if (documentLoaded_) yaml_document_delete(&document_);
    yaml_parser_delete(&parser_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool loaded() const { return loaded_; }
  ManifestError syntaxError() const {
    const Mark mark = parser_.error == YAML_READER_ERROR ? markAtOffset(bytes_, parser_.problem_offset)
                                                         : markOf(parser_.problem_mark);
    return {"YAML 语法错误", parser_.problem != nullptr ? parser_.problem : "", mark};
  }
  // Null for an empty text.
  const yaml_node_t* root() { return yaml_document_get_root_node(&document_); }
  const yaml_node_t* node(int index) { return yaml_document_get_node(&document_, index); }

 private:
  // The loader stops at the first document's end event. Without an explicit
  // "..." that event comes as soon as the top-level value is complete, so
  // whatever stands after the value still belongs to the first document: it
  // must be the start of a next document ("---") or the end of the text.
  bool endsCleanly() {
    if (parser_.stream_end_produced || !document_.end_implicit) return true;
    yaml_event_t event;
    if (!yaml_parser_parse(&parser_, &event)) return false;
    yaml_event_delete(&event);
    return true;
  }

  std::string_view bytes_;
  yaml_parser_t parser_{};
  yaml_document_t document_{};
  bool documentLoaded_ = false;
  bool loaded_ = false;
};

std::string_view scalarText(const yaml_node_t& node) {
  return {reinterpret_cast<const char*>(node.data.scalar.value), node.data.scalar.length};
}

bool isScalar(const yaml_node_t& node) { return node.type == YAML_SCALAR_NODE; }

// Null is only ever written plain: ~, null, Null, NULL or nothing at all.
bool isNull(const yaml_node_t& node) {
  if (!isScalar(node) || node.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return false;
  std::string_view text = scalarText(node);
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// A scalar's text; null gives the empty text.
std::string textOf(const yaml_node_t& node) { return isNull(node) ? std::string() : std::string(scalarText(node)); }

using Step = std::expected<void, ManifestError>;

std::unexpected<ManifestError> failAt(const yaml_node_t& node, std::string what) {
  return std::unexpected(ManifestError{std::move(what), "", markOf(node.start_mark)});
}

std::unexpected<ManifestError> shapeError(std::string_view key, const yaml_node_t& node, std::string_view expected) {
  return failAt(node, std::string(key) + " 应为" + std::string(expected));
}

class Decoder {
 public:
  explicit Decoder(Document& document) : document_(document) {}

  std::expected<DecodedManifest, ManifestError> decode() {
    DecodedManifest out;
    const yaml_node_t* root = document_.root();
    if (root == nullptr || isNull(*root)) return out;
    if (root->type != YAML_MAPPING_NODE) return failAt(*root, "清单的顶层应为映射");
    std::unordered_set<std::string_view> seen;
    for (const yaml_node_pair_t* pair = root->data.mapping.pairs.start; pair < root->data.mapping.pairs.top; ++pair) {
      const yaml_node_t& key = *document_.node(pair->key);
      if (!isScalar(key)) continue;  // no field has such a key
      std::string_view name = scalarText(key);
      if (!seen.insert(name).second) return failAt(key, "重复的键 " + std::string(name));
      out.marks.keys.emplace_back(name, markOf(key.start_mark));
      const Field* field = findField(name);
      if (field == nullptr) continue;
      auto decoded = decodeField(*field, *document_.node(pair->value), out);
      if (!decoded) return std::unexpected(decoded.error());
    }
    out.marks.withNUL = std::move(withNUL_);
    return out;
  }

 private:
  Step decodeField(const Field& field, const yaml_node_t& value, DecodedManifest& out) {
    Package& pkg = out.package;
    if (auto* text = std::get_if<TextField>(&field.target)) return decodeText(field.key, value, pkg.*(*text));
    if (auto* list = std::get_if<ListField>(&field.target)) {
      std::vector<Mark>* marks = *list == &Package::Dependencies ? &out.marks.dependencies : nullptr;
      return decodeList(field.key, value, pkg.*(*list), marks);
    }
    return decodeMap(field.key, value, pkg.*std::get<MapField>(field.target), out.marks.envVars);
  }

  Step decodeText(std::string_view key, const yaml_node_t& value, std::string& out) {
    if (!isScalar(value)) return shapeError(key, value, "文本");
    out = textOf(value);
    noteNUL(key, value);
    return {};
  }

  Step decodeList(std::string_view key, const yaml_node_t& value, std::vector<std::string>& out,
                  std::vector<Mark>* marks) {
    if (isNull(value)) return {};
    if (value.type != YAML_SEQUENCE_NODE) return shapeError(key, value, "列表");
    for (const yaml_node_item_t* item = value.data.sequence.items.start; item < value.data.sequence.items.top; ++item) {
      const yaml_node_t& node = *document_.node(*item);
      if (!isScalar(node)) return shapeError(key, node, "文本的列表");
      if (isNull(node)) continue;
      out.emplace_back(scalarText(node));
      noteNUL(key, node);
      if (marks != nullptr) marks->push_back(markOf(node.start_mark));
    }
    return {};
  }

  Step decodeMap(std::string_view key, const yaml_node_t& value, std::map<std::string, std::string>& out,
                 std::vector<std::pair<std::string, Mark>>& marks) {
    if (isNull(value)) return {};
    if (value.type != YAML_MAPPING_NODE) return shapeError(key, value, "映射");
    for (const yaml_node_pair_t* pair = value.data.mapping.pairs.start; pair < value.data.mapping.pairs.top; ++pair) {
      const yaml_node_t& name = *document_.node(pair->key);
      const yaml_node_t& text = *document_.node(pair->value);
      if (!isScalar(name)) return shapeError(key, name, "文本到文本的映射");
      if (!isScalar(text)) return shapeError(key, text, "文本到文本的映射");
      if (!out.emplace(textOf(name), textOf(text)).second) {
        return failAt(name, "重复的键 " + std::string(key) + "." + textOf(name));
      }
      marks.emplace_back(textOf(name), markOf(name.start_mark));
      noteNUL(std::string(key) + "." + textOf(name), name);
      noteNUL(std::string(key) + "." + textOf(name), text);
    }
    return {};
  }

  void noteNUL(std::string_view key, const yaml_node_t& scalar) {
    if (scalarText(scalar).find('\0') != std::string_view::npos) withNUL_.emplace_back(key, markOf(scalar.start_mark));
  }

  Document& document_;
  std::vector<std::pair<std::string, Mark>> withNUL_;
};

// What a manifest may cost. libyaml keeps every node of a document (a few
// hundred bytes each), and its scanner spends time proportional to the flow
// nesting depth on every token: a 50 MiB text took a minute and gigabytes, a
// 200 KiB text of nested "[" took hours. Real manifests are a few hundred bytes.
constexpr int maxNestingDepth = 64;

// The first collection of the first document that nests deeper than the
// limit, if any. Syntax errors are left to the loader.
std::optional<Mark> firstTooDeep(std::string_view bytes) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  int depth = 0;
  std::optional<Mark> tooDeep;
  yaml_event_t event;
  while (!tooDeep && yaml_parser_parse(&parser, &event)) {
    const yaml_event_type_t type = event.type;
    const Mark start = markOf(event.start_mark);
    yaml_event_delete(&event);
    if ((type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) && ++depth > maxNestingDepth) {
      tooDeep = start;
    }
    if (type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT) --depth;
    if (type == YAML_DOCUMENT_END_EVENT || type == YAML_STREAM_END_EVENT) break;
  }
  yaml_parser_delete(&parser);
  return tooDeep;
}

}  // namespace

std::expected<DecodedManifest, ManifestError> decodeManifestMarked(std::string_view bytes) {
  if (bytes.size() > maxManifestBytes) return std::unexpected(ManifestError{"清单超过 1 MiB", "", {}});
  if (auto tooDeep = firstTooDeep(bytes)) {
    return std::unexpected(ManifestError{"清单嵌套超过 " + std::to_string(maxNestingDepth) + " 层", "", *tooDeep});
  }
  Document document(bytes);
  if (!document.loaded()) return std::unexpected(document.syntaxError());
  return Decoder(document).decode();
}

namespace {

std::string show(const Mark& mark) { return std::to_string(mark.line) + ":" + std::to_string(mark.column); }

}  // namespace

std::string describe(const std::expected<DecodedManifest, ManifestError>& decoded) {
  std::ostringstream out;
  if (!decoded) {
    const ManifestError& e = decoded.error();
    out << "error what<" << e.what << "> detail<" << e.detail << "> at " << show(e.mark) << " message<" << e.message()
        << ">";
    return out.str();
  }
  const Package& p = decoded->package;
  for (const std::string* text :
       {&p.Name, &p.Version, &p.Description, &p.Author, &p.Homepage, &p.InstallDir, &p.ScriptPath, &p.Checksum}) {
    out << "<" << *text << ">";
  }
  for (const auto* list : {&p.Dependencies, &p.PostInstall, &p.PreInstall, &p.Tags}) {
    out << "[";
    for (const std::string& item : *list) out << "<" << item << ">";
    out << "]";
  }
  for (const auto& [name, value] : p.EnvVars) out << "{" << name << "=" << value << "}";
  const ManifestMarks& m = decoded->marks;
  for (const auto* named : {&m.keys, &m.envVars, &m.withNUL}) {
    out << "\n";
    for (const auto& [name, mark] : *named) out << name << "@" << show(mark) << " ";
  }
  out << "\n";
  for (const Mark& mark : m.dependencies) out << show(mark) << " ";
  return out.str();
}

}  // namespace tolvik::registry::reference
