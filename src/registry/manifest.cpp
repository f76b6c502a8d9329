// Manifest decoding on libyaml's document API. Aliases are shared nodes in the
// document's node table, and the decoder only ever looks two levels down from
// the top mapping (a value, and the items or pairs of that value), so no
// document, however its aliases are nested, costs more than its node count.
#include "registry/manifest.h"

#include <yaml.h>

#include <string>
#include <unordered_set>
#include <variant>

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

const Field* findField(std::string_view key) {
  for (const Field& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// The first document of a YAML text, with the parser that built it.
class Document {
 public:
  explicit Document(std::string_view bytes) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    loaded_ = yaml_parser_load(&parser_, &document_) != 0;
  }
  ~Document() {
    if (loaded_) yaml_document_delete(&document_);
    yaml_parser_delete(&parser_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool loaded() const { return loaded_; }
  std::string syntaxError() const {
    return "YAML 语法错误 (第 " + std::to_string(parser_.problem_mark.line + 1) + " 行): " +
           (parser_.problem != nullptr ? parser_.problem : "");
  }
  // Null for an empty text.
  const yaml_node_t* root() { return yaml_document_get_root_node(&document_); }
  const yaml_node_t* node(int index) { return yaml_document_get_node(&document_, index); }

 private:
  yaml_parser_t parser_{};
  yaml_document_t document_{};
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

base::Expected<void> shapeError(std::string_view key, std::string_view expected) {
  return base::fail(std::string(key) + " 应为" + std::string(expected));
}

class Decoder {
 public:
  explicit Decoder(Document& document) : document_(document) {}

  base::Expected<Package> decode() {
    Package pkg;
    const yaml_node_t* root = document_.root();
    if (root == nullptr || isNull(*root)) return pkg;
    if (root->type != YAML_MAPPING_NODE) return base::fail("清单的顶层应为映射");
    std::unordered_set<std::string_view> seen;
    for (const yaml_node_pair_t* pair = root->data.mapping.pairs.start; pair < root->data.mapping.pairs.top; ++pair) {
      const yaml_node_t& key = *document_.node(pair->key);
      if (!isScalar(key)) continue;  // no field has such a key
      std::string_view name = scalarText(key);
      if (!seen.insert(name).second) return base::fail("重复的键 " + std::string(name));
      const Field* field = findField(name);
      if (field == nullptr) continue;
      auto decoded = decodeField(*field, *document_.node(pair->value), pkg);
      if (!decoded) return std::unexpected(decoded.error());
    }
    return pkg;
  }

 private:
  base::Expected<void> decodeField(const Field& field, const yaml_node_t& value, Package& pkg) {
    if (auto* text = std::get_if<TextField>(&field.target)) return decodeText(field.key, value, pkg.*(*text));
    if (auto* list = std::get_if<ListField>(&field.target)) return decodeList(field.key, value, pkg.*(*list));
    return decodeMap(field.key, value, pkg.*std::get<MapField>(field.target));
  }

  base::Expected<void> decodeText(std::string_view key, const yaml_node_t& value, std::string& out) {
    if (!isScalar(value)) return shapeError(key, "文本");
    out = textOf(value);
    return {};
  }

  base::Expected<void> decodeList(std::string_view key, const yaml_node_t& value, std::vector<std::string>& out) {
    if (isNull(value)) return {};
    if (value.type != YAML_SEQUENCE_NODE) return shapeError(key, "列表");
    for (const yaml_node_item_t* item = value.data.sequence.items.start; item < value.data.sequence.items.top; ++item) {
      const yaml_node_t& node = *document_.node(*item);
      if (!isScalar(node)) return shapeError(key, "文本的列表");
      if (!isNull(node)) out.emplace_back(scalarText(node));
    }
    return {};
  }

  base::Expected<void> decodeMap(std::string_view key, const yaml_node_t& value,
                                 std::map<std::string, std::string>& out) {
    if (isNull(value)) return {};
    if (value.type != YAML_MAPPING_NODE) return shapeError(key, "映射");
    for (const yaml_node_pair_t* pair = value.data.mapping.pairs.start; pair < value.data.mapping.pairs.top; ++pair) {
      const yaml_node_t& name = *document_.node(pair->key);
      const yaml_node_t& text = *document_.node(pair->value);
      if (!isScalar(name) || !isScalar(text)) return shapeError(key, "文本到文本的映射");
      if (!out.emplace(textOf(name), textOf(text)).second) {
        return base::fail("重复的键 " + std::string(key) + "." + textOf(name));
      }
    }
    return {};
  }

  Document& document_;
};

// What a manifest may cost. libyaml keeps every node of a document (a few
// hundred bytes each), and its scanner spends time proportional to the flow
// nesting depth on every token: a 50 MiB text took a minute and gigabytes, a
// 200 KiB text of nested "[" took hours. Real manifests are a few hundred bytes.
constexpr int maxNestingDepth = 64;

// Whether the collections of the first document nest no deeper than the limit;
// stops at the first level too deep. Syntax errors are left to the loader.
bool nestingWithinLimit(std::string_view bytes) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  int depth = 0;
  bool within = true;
  yaml_event_t event;
  while (within && yaml_parser_parse(&parser, &event)) {
    const yaml_event_type_t type = event.type;
    yaml_event_delete(&event);
    if (type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) within = ++depth <= maxNestingDepth;
    if (type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT) --depth;
    if (type == YAML_DOCUMENT_END_EVENT || type == YAML_STREAM_END_EVENT) break;
  }
  yaml_parser_delete(&parser);
  return within;
}

}  // namespace

base::Expected<Package> decodeManifest(std::string_view bytes) {
  if (bytes.size() > maxManifestBytes) return base::fail("清单超过 1 MiB");
  if (!nestingWithinLimit(bytes)) return base::fail("清单嵌套超过 " + std::to_string(maxNestingDepth) + " 层");
  Document document(bytes);
  if (!document.loaded()) return base::fail(document.syntaxError());
  return Decoder(document).decode();
}

}  // namespace tolvik::registry
