// Reading the plain block style of YAML without libyaml. Nearly every manifest
// is written in it, and libyaml spends most of a packages root's loading time
// on allocating and filling its buffers for texts of a few hundred bytes.
// The reader is strict on purpose: whatever it is not sure to read exactly as
// libyaml does (tabs, carriage returns, anchors, tags, block scalars, text
// continued on the next line, escapes, deeper nesting, any syntax error...)
// makes it give up, and libyaml reads the text instead. So it never reports
// an error itself, and every outline it gives is the one libyaml's events give.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "registry/plain_outline.h"

namespace tolvik::registry {
namespace {

// What a byte may be, as flags: one table lookup per byte on the hot paths.
enum ByteClass : std::uint8_t {
  plainAscii = 1,  // printable ASCII or "\n"
  keyStart = 2,    // may begin a key
  keyChar = 4,     // may stand in a key
  indicator = 8,   // read by libyaml as something other than text when it begins a value
  blockStop = 16,  // may end a plain value or make it something else: ":" and "#"
  flowStop = 32,   // ends an item in brackets, or makes it something else
};

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
  std::array<std::uint8_t, 256> table{};
  table['\n'] = plainAscii;
  for (int c = 0x20; c < 0x7F; ++c) table[c] = plainAscii;
  for (int c = 'a'; c <= 'z'; ++c) table[c] |= keyStart | keyChar;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= keyStart | keyChar;
  for (int c = '0'; c <= '9'; ++c) table[c] |= keyStart | keyChar;
  table['_'] |= keyStart | keyChar;
  table['-'] |= keyChar;
  table['.'] |= keyChar;
  // quotes and "[" have their own readers
  for (char c : std::string_view("-?:,[]{}#&*!|>'\"%@`")) table[static_cast<unsigned char>(c)] |= indicator;
  table[':'] |= blockStop;
  table['#'] |= blockStop;
  for (char c : std::string_view(",[]{}:#\"'")) table[static_cast<unsigned char>(c)] |= flowStop;
  return table;
}();

bool is(char c, ByteClass flag) { return (byteClasses[static_cast<unsigned char>(c)] & flag) != 0; }

// Non-ASCII code points that stand in a manifest as plain characters: the
// ones libyaml accepts, without its other line breaks (U+2028, U+2029) and
// the byte-order mark.
bool plainCodePoint(char32_t c) {
  return (c >= 0xA0 && c <= 0xD7FF && c != 0x2028 && c != 0x2029) || (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 character at `pos` whose code point
// the style allows; 0 for anything else.
std::size_t plainCharacterAt(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  // 0xF8 and above start no character at all (and would pass for 0xF0..0xF7 once masked).
  const std::size_t size = byte(0) >= 0xF8 ? 0 : byte(0) >= 0xF0 ? 4 : byte(0) >= 0xE0 ? 3 : byte(0) >= 0xC0 ? 2 : 0;
  if (size == 0 || pos + size > bytes.size()) return 0;
  char32_t value = byte(0) & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};  // below these, a shorter form exists
  return value >= least[size] && plainCodePoint(value) ? size : 0;
}

// Eight bytes that are all printable ASCII (no "\n" among them either).
bool printableAsciiWord(std::string_view bytes, std::size_t pos) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes.data() + pos, sizeof word);
  const std::uint64_t del = word ^ (ones * 0x7F);
  const bool ascii = (word & highs) == 0;
  const bool control = ((word - ones * 0x20) & ~word & highs) != 0;  // a byte below 0x20
  const bool hasDel = ((del - ones) & ~del & highs) != 0;
  return ascii && !control && !hasDel;
}

// Every byte is "\n", printable ASCII or part of a well-formed UTF-8
// character the style allows.
bool plainCharacters(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (pos + 8 <= bytes.size() && printableAsciiWord(bytes, pos)) {
      pos += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      if (!is(bytes[pos], plainAscii)) return false;
      ++pos;
      continue;
    }
    const std::size_t size = plainCharacterAt(bytes, pos);
    if (size == 0) return false;
    pos += size;
  }
  return true;
}

// Room made ahead for what a manifest usually holds: collections, keys and
// values at the top level, entries of a list or mapping.
constexpr std::size_t expectedCollections = 8;
constexpr std::size_t expectedPairs = 16;
constexpr std::size_t expectedItems = 8;

// A key longer than this is left to libyaml, which limits the length of keys.
constexpr std::size_t maxKeyLength = 128;

// One line that is neither blank nor a comment.
struct Line {
  std::string_view text;
  int number = 0;          // from 1
  std::size_t indent = 0;  // leading spaces
};

class PlainReader {
 public:
  explicit PlainReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<Outline> read() {
    if (!plainCharacters(bytes_)) return std::nullopt;
    // The texts are parts of the bytes, and a manifest holds a few
    // collections: room made once instead of growing step by step.
    outline_.texts.reserve(bytes_.size());
    outline_.collections.reserve(expectedCollections);
    const Line* first = peek();
    if (first == nullptr) return std::move(outline_);  // no document
    if (first->indent != 0) return std::nullopt;
    Node root{Kind::mapping, markAt(*first, 0)};
    root.entries = newCollection();
    outline_.root = root;
    while (const Line* line = peek()) {
      if (line->indent != 0 || !topLevelPair(root.entries)) return std::nullopt;
    }
    return std::move(outline_);
  }

 private:
  // --- Lines ---------------------------------------------------------------

  // The next line that is neither blank nor a comment, without taking it.
  const Line* peek() {
    while (!ahead_ && next_ < bytes_.size()) {
      const std::size_t end = std::min(bytes_.find('\n', next_), bytes_.size());
      const std::string_view text = bytes_.substr(next_, end - next_);
      next_ = end + 1;
      ++lineNumber_;
      const std::size_t indent = std::min(text.find_first_not_of(' '), text.size());
      if (indent < text.size() && text[indent] != '#') ahead_ = Line{text, lineNumber_, indent};
    }
    return ahead_ ? &*ahead_ : nullptr;
  }

  Line take() {
    Line line = *ahead_;
    ahead_.reset();
    return line;
  }

  // The place of a byte of a line; columns count characters. Places are asked
  // for in order along a line, so counting goes on from the last one.
  Mark markAt(const Line& line, std::size_t pos) {
    if (line.number != counted_.line || pos < countedPos_) {
      counted_ = {line.number, 1};
      countedPos_ = 0;
    }
    for (; countedPos_ < pos; ++countedPos_) {
      if ((static_cast<unsigned char>(line.text[countedPos_]) & 0xC0) != 0x80) ++counted_.column;
    }
    return counted_;
  }

  // --- Outline -------------------------------------------------------------

  int newCollection() {
    outline_.collections.emplace_back().reserve(outline_.collections.size() == 1 ? expectedPairs * 2 : expectedItems);
    return static_cast<int>(outline_.collections.size() - 1);
  }

  void add(int collection, const Node& node) {
    outline_.collections[static_cast<std::size_t>(collection)].push_back(node);
  }

  Node scalar(const Line& line, std::size_t at, std::string_view text, bool plain) {
    Node node{Kind::scalar, markAt(line, at)};
    node.plain = plain;
    node.textAt = outline_.texts.size();
    node.textSize = text.size();
    outline_.texts.append(text);
    return node;
  }

  // --- Pairs ---------------------------------------------------------------

  // "KEY:" at the line's indent, followed by a space or the end of the line;
  // the position after the colon, or nullopt.
  static std::optional<std::size_t> keyEnd(const Line& line) {
    const std::string_view text = line.text;
    std::size_t pos = line.indent;
    if (!is(text[pos], keyStart)) return std::nullopt;
    while (pos < text.size() && is(text[pos], keyChar)) ++pos;
    if (pos - line.indent > maxKeyLength || pos == text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    if (pos < text.size() && text[pos] != ' ') return std::nullopt;
    return pos;
  }

  static std::size_t skipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
  }

  // A top-level "KEY: VALUE", or "KEY:" with its value on the lines below.
  bool topLevelPair(int pairs) {
    const Line line = take();
    const auto afterColon = keyEnd(line);
    if (!afterColon) return false;
    add(pairs, scalar(line, 0, line.text.substr(0, *afterColon - 1), true));
    const std::size_t pos = skipSpaces(line.text, *afterColon);
    if (pos < line.text.size() && line.text[pos] != '#') {
      auto value = inlineValue(line, pos, true);
      if (!value) return false;
      add(pairs, *value);
      return true;
    }
    auto value = valueBelow(line, *afterColon);
    if (!value) return false;
    add(pairs, *value);
    return true;
  }

  // The value of "KEY:" at the end of a line: an indented list or mapping, a
  // list of "- " lines at the key's own indent, or null.
  std::optional<Node> valueBelow(const Line& keyLine, std::size_t afterColon) {
    const Line* line = peek();
    if (line != nullptr) {
      const std::string_view rest = line->text.substr(line->indent);
      if (rest.starts_with("- ")) return blockSequence(line->indent);
      if (rest.starts_with("-")) return std::nullopt;  // a null item or a value starting with "-"
      if (line->indent > 0) return blockMapping(line->indent);
    }
    // libyaml places a value left out right after the colon.
    return scalar(keyLine, afterColon, {}, true);
  }

  // "- ITEM" lines at `indent`, each item a one-line scalar. Whatever follows
  // must start at the left edge.
  std::optional<Node> blockSequence(std::size_t indent) {
    Node sequence{Kind::sequence, markAt(*peek(), indent)};
    sequence.entries = newCollection();
    for (const Line* next = peek(); next != nullptr && next->indent == indent; next = peek()) {
      if (!next->text.substr(indent).starts_with("- ")) break;
      const Line line = take();
      const std::size_t pos = skipSpaces(line.text, indent + 2);
      if (pos == line.text.size() || line.text[pos] == '#') return std::nullopt;  // a null item
      auto item = inlineValue(line, pos, false);
      if (!item) return std::nullopt;
      add(sequence.entries, *item);
    }
    if (peek() != nullptr && peek()->indent != 0) return std::nullopt;
    return sequence;
  }

  // "KEY: VALUE" lines at `indent` > 0, each value a one-line scalar or left
  // out. Whatever follows must start at the left edge.
  std::optional<Node> blockMapping(std::size_t indent) {
    Node mapping{Kind::mapping, markAt(*peek(), indent)};
    mapping.entries = newCollection();
    for (const Line* next = peek(); next != nullptr && next->indent == indent; next = peek()) {
      const Line line = take();
      const auto afterColon = keyEnd(line);
      if (!afterColon) return std::nullopt;
      add(mapping.entries, scalar(line, indent, line.text.substr(indent, *afterColon - 1 - indent), true));
      const std::size_t pos = skipSpaces(line.text, *afterColon);
      std::optional<Node> value;
      if (pos < line.text.size() && line.text[pos] != '#') {
        value = inlineValue(line, pos, false);
      } else {
        value = scalar(line, *afterColon, {}, true);
      }
      if (!value) return std::nullopt;
      add(mapping.entries, *value);
    }
    if (peek() != nullptr && peek()->indent != 0) return std::nullopt;
    return mapping;
  }

  // --- Values on one line --------------------------------------------------

  // After a value: nothing but spaces, or spaces and a comment.
  static bool onlyCommentFrom(std::string_view text, std::size_t pos) {
    const std::size_t after = skipSpaces(text, pos);
    return after == text.size() || (after > pos && text[after] == '#');
  }

  // A value that starts at `pos` and ends the line: a scalar, or (at the top
  // level) a list in brackets.
  std::optional<Node> inlineValue(const Line& line, std::size_t pos, bool listAllowed) {
    const char c = line.text[pos];
    std::optional<Node> value;
    if (c == '[') {
      if (!listAllowed) return std::nullopt;
      value = flowSequence(line, pos);
    } else if (c == '"' || c == '\'') {
      value = quoted(line, pos);
    } else {
      return blockPlain(line, pos);
    }
    if (!value || !onlyCommentFrom(line.text, pos)) return std::nullopt;
    return value;
  }

  // A plain scalar to the end of the line or a comment. A ": " or a final ":"
  // would make it a key, which is left to libyaml.
  std::optional<Node> blockPlain(const Line& line, std::size_t start) {
    const std::string_view text = line.text;
    if (is(text[start], indicator)) return std::nullopt;
    std::size_t end = start;
    for (; end < text.size(); ++end) {
      if (!is(text[end], blockStop)) continue;
      if (text[end] == ':' && (end + 1 == text.size() || text[end + 1] == ' ')) return std::nullopt;
      if (text[end] == '#' && text[end - 1] == ' ') break;
    }
    while (text[end - 1] == ' ') --end;  // the first character is no space
    return scalar(line, start, text.substr(start, end - start), true);
  }

  // A quoted scalar without escapes, closed on the same line; `pos` moves
  // past its closing quote.
  std::optional<Node> quoted(const Line& line, std::size_t& pos) {
    const std::string_view text = line.text;
    const char quote = text[pos];
    const std::size_t close = text.find(quote, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view content = text.substr(pos + 1, close - pos - 1);
    if (quote == '"' && content.find('\\') != std::string_view::npos) return std::nullopt;
    if (quote == '\'' && close + 1 < text.size() && text[close + 1] == '\'') return std::nullopt;  // an escaped quote
    Node node = scalar(line, pos, content, false);
    pos = close + 1;
    return node;
  }

  // "[a, b]" on one line, each item a plain word list or quoted; `pos` moves
  // past the closing bracket.
  std::optional<Node> flowSequence(const Line& line, std::size_t& pos) {
    const std::string_view text = line.text;
    Node sequence{Kind::sequence, markAt(line, pos)};
    sequence.entries = newCollection();
    pos = skipSpaces(text, pos + 1);
    if (pos < text.size() && text[pos] == ']') {
      ++pos;
      return sequence;
    }
    while (pos < text.size()) {
      auto item = flowItem(line, pos);
      if (!item) return std::nullopt;
      add(sequence.entries, *item);
      pos = skipSpaces(text, pos);
      if (pos == text.size()) return std::nullopt;
      if (text[pos] == ']') {
        ++pos;
        return sequence;
      }
      if (text[pos] != ',') return std::nullopt;
      pos = skipSpaces(text, pos + 1);
      if (pos < text.size() && text[pos] == ']') return std::nullopt;  // a trailing comma
    }
    return std::nullopt;
  }

  // One item of a bracketed list; `pos` moves past it.
  std::optional<Node> flowItem(const Line& line, std::size_t& pos) {
    const std::string_view text = line.text;
    if (text[pos] == '"' || text[pos] == '\'') return quoted(line, pos);
    if (is(text[pos], indicator)) return std::nullopt;
    const std::size_t start = pos;
    while (pos < text.size() && !is(text[pos], flowStop)) ++pos;
    if (pos < text.size() && text[pos] != ',' && text[pos] != ']') return std::nullopt;
    while (text[pos - 1] == ' ') --pos;  // the first character is no space
    return scalar(line, start, text.substr(start, pos - start), true);
  }

  std::string_view bytes_;
  std::size_t next_ = 0;  // where the next line starts
  int lineNumber_ = 0;
  std::optional<Line> ahead_;
  Mark counted_;
  std::size_t countedPos_ = 0;
  Outline outline_;
};

}  // namespace

std::optional<Outline> readPlainOutline(std::string_view bytes) { return PlainReader(bytes).read(); }

}  // namespace tolvik::registry
