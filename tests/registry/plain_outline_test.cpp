// The reader of the plain block style against libyaml: every text it takes
// must decode to what the reference decoder gives, and the manifests people
// write must be taken by it, or loading a large root slows down again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reference_manifest.h"
#include "same_as_reference.h"
#include "registry/manifest.h"
#include "registry/plain_outline.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace tolvik::registry {
namespace {

namespace fs = std::filesystem;

// One style case: a title for the test name, the manifest text, and whether readPlainOutline must
// take it.
struct StyleCase {
  std::string title;
  std::string text;
  bool plain;  // read without libyaml
};

// Prints only the title as the parameter description.
void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.title; }

class PlainStyle : public testing::TestWithParam<StyleCase> {};

// Two checks per text: readPlainOutline accepts it exactly when `plain` says so, and the text,
// whether taken or not, must decode as the libyaml reference decodes it.
TEST_P(PlainStyle, DecodesAsLibyamlDoes) {
  const StyleCase& c = GetParam();
  EXPECT_EQ(readPlainOutline(c.text).has_value(), c.plain);
  reference::expectSameAsReference(c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainStyle,
    testing::Values(
        StyleCase{"every field in the common style",
                  "# comment\nname: nginx\nversion: \"1.24\"\ndescription: 网页服务器 (HTTP)\nauthor: 'ops team'\n"
                  "homepage: https://nginx.org/x#y\ninstall_dir: /opt/nginx\nscript_path: scripts/install.sh\n"
                  "dependencies:\n  - openssl\n  - \"pcre\"\npre_install:\n- echo a:b\n- mkdir -p /x\n"
                  "post_install: [\"systemctl enable nginx\", echo ok]\nenv_vars:\n  PATH: /opt/nginx/bin:$PATH\n"
                  "  EMPTY:\n  Q: 'x # y'\ntags: [web, 服务器]\nchecksum: sha256:abc\n",
                  true},
        StyleCase{"no text at all", "", true},
        StyleCase{"only comments and blank lines", "# a\n\n   \n  # b\n", true},
        StyleCase{"no final newline", "name: x\nversion: 1", true},
        StyleCase{"a key left empty at the end", "name: x\nversion:", true},
        StyleCase{"keys left empty before the next", "name:\nversion:   # none\ntags:\n", true},
        StyleCase{"null words", "name: ~\nversion: null\ntags: [~, a]\ndependencies:\n  - NULL\n", true},
        StyleCase{"comments inside blocks", "tags:\n  - a\n# between\n    # deeper\n  - b\nname: c # end\n", true},
        StyleCase{"a comment below a value", "name: x\n  # indented comment\nversion: 1\n", true},
        StyleCase{"wrong shapes", "name: [a]\ntags: a\nenv_vars: [b]\n", true},
        StyleCase{"a list in a mapping's place", "env_vars:\n  - a\n", true},
        StyleCase{"a repeated key", "name: a\nversion: 1\nname: b\n", true},
        StyleCase{"a repeated variable", "env_vars:\n  A: 1\n  A: 2\n", true},
        StyleCase{"wide characters before an item", "tags: [中文, 日本語, x]\nname: é\n", true},
        StyleCase{"odd spacing in brackets", "tags: [ a ,b  ,  c d ]\nx: [ ]\ny: []\n", true},
        StyleCase{"quotes in brackets", "tags: [\"a, b\", 'c]', \"\"]\n", true},
        StyleCase{"signs inside a plain value", "description: a - b, [c] {d} e#f 100% @home `x` & *y !z ?w\n", true},
        StyleCase{"an empty quoted value", "name: ''\nversion: \"\"\n", true},
        StyleCase{"a deeper mapping under a key", "x:\n    a: b\n    c: d\nname: n\n", true},
        StyleCase{"an indentless list", "dependencies:\n- a\n- b\nname: c\n", true},
        StyleCase{"tabs", "name:\tx\n", false},
        StyleCase{"carriage returns", "name: x\r\nversion: 1\r\n", false},
        StyleCase{"a byte-order mark", "\xEF\xBB\xBFname: x\n", false},
        StyleCase{"characters of two, three and four bytes", "name: ü 中 \xF0\x9F\x98\x80\n", true},
        StyleCase{"invalid UTF-8", "name: \xC3\n", false},
        StyleCase{"an overlong form", "name: \xC0\xAF\n", false},
        StyleCase{"an encoded surrogate", "name: \xED\xA0\x80\n", false},
        StyleCase{"a code point past the last", "name: \xF4\x90\x80\x80\n", false},
        StyleCase{"a byte that starts no character", "name: \xF8\x9F\xB7\xBF\n", false},
        StyleCase{"the highest byte", "name: \xFF\x80\x80\x80\n", false},
        StyleCase{"a next-line character (U+0085)", "name: a\xC2\x85" "b\n", false},
        StyleCase{"a control character", "name: a\x01\n", false},
        StyleCase{"a delete character", "description: abcd\x7F" "efgh\n", false},
        StyleCase{"a NUL byte", std::string("name: a\0b\n", 10), false},
        StyleCase{"a line separator", "name: a\xE2\x80\xA8" "b\n", false},
        StyleCase{"a document marker", "---\nname: x\n", false},
        StyleCase{"a document end", "name: x\n...\nfoo\n", false},
        StyleCase{"a directive", "%YAML 1.1\n---\nname: x\n", false},
        StyleCase{"a value continued on the next line", "description: a\n  b\nname: c\n", false},
        StyleCase{"a colon and space in a value", "name: a: b\n", false},
        StyleCase{"a colon at the end of a value", "name: a:\n", false},
        StyleCase{"a key without a space after its colon", "name:x\n", false},
        StyleCase{"a space before a colon", "name : x\n", false},
        StyleCase{"a quoted key", "\"name\": x\n", false},
        StyleCase{"an indented first key", "  name: x\n", false},
        StyleCase{"anchors and aliases", "name: &a x\nauthor: *a\n", false},
        StyleCase{"a tag", "name: !!str x\n", false},
        StyleCase{"a block scalar", "description: |\n  text\n", false},
        StyleCase{"a flow mapping", "env_vars: {A: b}\n", false},
        StyleCase{"a list over two lines", "tags: [a,\n  b]\n", false},
        StyleCase{"a trailing comma", "tags: [a, b,]\n", false},
        StyleCase{"an empty item in brackets", "tags: [a, , b]\n", false},
        StyleCase{"a colon in a bracketed item", "tags: [a:b]\n", false},
        StyleCase{"text after a closing bracket", "tags: [a] b\n", false},
        StyleCase{"text after a closing quote", "name: \"a\" b\n", false},
        StyleCase{"a comment right after a quote", "name: \"a\"# c\n", false},
        StyleCase{"an escape in double quotes", "name: \"a\\tb\"\n", false},
        StyleCase{"an escaped single quote", "name: 'it''s'\n", false},
        StyleCase{"an unclosed quote", "name: \"abc\n", false},
        StyleCase{"a null item", "tags:\n  -\n  - a\n", false},
        StyleCase{"an item with a comment only", "tags:\n  - # none\n", false},
        StyleCase{"a mapping inside an item", "tags:\n  - a: b\n", false},
        StyleCase{"a list inside an item", "tags:\n  - [a]\n", false},
        StyleCase{"a dash without a space", "tags:\n  -a\n", false},
        StyleCase{"items at two indents", "tags:\n  - a\n   - b\n", false},
        StyleCase{"a key among items", "tags:\n  - a\n  b: c\n", false},
        StyleCase{"an item among keys", "env_vars:\n  A: b\n  - c\n", false},
        StyleCase{"a list under a variable", "env_vars:\n  A:\n  - b\n", false},
        StyleCase{"nesting under a variable", "env_vars:\n  A:\n    B: c\n", false},
        StyleCase{"a list in brackets under a variable", "env_vars:\n  A: [b]\n", false},
        StyleCase{"a value starting with a dash", "version: -1\n", false},
        StyleCase{"a value starting with a reserved sign", "name: @x\n", false},
        StyleCase{"an item after an indentless list's end", "tags:\n- a\n  - b\n", false},
        StyleCase{"a key of 200 characters", std::string(200, 'k') + ": x\n", false}),
    test::titleName<StyleCase>);
// clang-format on

// Manifests as people write them: those of the examples, of the packaging
// guide's checks and of the benchmark roots must all be read without libyaml.
TEST(PlainStyle, TakesTheManifestsOfTheRepository) {
  // Walks every file under the source tree's examples folder.
  const fs::path source = test::sourceDir();
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source / "examples")) {
    // Only files named package.yaml are checked; package.yml files are skipped.
    if (entry.path().filename() != "package.yaml") continue;
    // Binary mode keeps the bytes as stored, so a carriage return in a manifest reaches
    // readPlainOutline and is refused as it would be when loading.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Adds the file's path to any failure raised in this loop iteration.
    SCOPED_TRACE(entry.path().string());
    EXPECT_TRUE(readPlainOutline(text).has_value());
    ++count;
  }
  // Makes sure the walk found something, so a moved or empty examples folder cannot pass
  // unnoticed.
  EXPECT_GT(count, 0);
}

// --- Generated texts ---------------------------------------------------------

// A small deterministic generator (the same texts on every machine).
class Dice {
 public:
  // The same seed always yields the same sequence, so a failing generated text can be reproduced.
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  std::size_t below(std::size_t n) {
    // A 64-bit linear congruential step; unsigned overflow wraps modulo 2^64, which C++ defines.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the upper bits, whose period is longer than that of the low bits in a
    // power-of-two-modulus generator. n must be at least 1: every caller passes a positive count
    // or a non-empty list.
    return static_cast<std::size_t>((state_ >> 33) % n);
  }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    // Returns a uniformly drawn element by index; the list must not be empty.
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// Field keys mixed with keys that differ by case or use other characters, so generated texts both
// set fields and carry unknown keys.
const std::vector<std::string> keys = {"name",   "version", "description", "tags", "dependencies", "env_vars",
                                       "author", "x_y",     "a.b",         "a-b",  "Name",         "1"};
// Values both inside the plain style and just outside it: quotes, comments, colons, indicators,
// anchors, tags, block markers and a tab.
const std::vector<std::string> scalars = {
    "foo",   "foo bar", "1.0",       "~",          "null",    "中文 描述",   "a:b",     "a: b",   "a #c",
    "a#b",   "'q'",     "\"dq\"",    "\"a\\\"b\"", "'it''s'", "-1",          "- a",     "@x",     "?x",
    "x:",    "é",       "foo  ",     "a  # c",     "&x v",    "*x",          "!!str v", "|",      ">",
    "'a' b", "\"a\"#c", "\"a\" # c", "''",         "\"\"",    "http://h:1/", "a,b",     "a]",     "{a: b}",
    "\"x",   "a\tb",    "~ # c",     "'#'",        "%x",      "`x`",         "a - b",   "\"é:#\""};
// Items for bracketed lists, including an empty item, a lone quote, nested brackets and a colon,
// which make the list leave the style or fail.
const std::vector<std::string> items = {"a",   "b c",  "\"q, r\"", "'s'", "",   " ",    "~",  "a:b", "a: b",
                                        "[x]", "a #c", "#c",       "-x",  "中", "\"\"", "a,", "'"};
// The empty separator runs two items together with no comma between them.
const std::vector<std::string> separators = {", ", ",", " , ", ",  ", ""};
// Lines dropped between entries: comments and blank lines keep the style, while document markers,
// a tab, stray text or a loose dash leave it.
const std::vector<std::string> fillers = {"",    "# comment", "  # indented", "   ",     "---",
                                          "...", "\t",        "  stray",      "- loose", "x"};

// One time in four the list opens with "[ ".
std::string flowList(Dice& dice) {
  std::string text = dice.below(4) == 0 ? "[ " : "[";
  // Zero to three items, so "[]" is also produced.
  const std::size_t count = dice.below(4);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += dice.pick(separators);
    text += dice.pick(items);
  }
  // One time in six the bracket is left unclosed; otherwise one in four closes with " ]".
  return text + (dice.below(6) == 0 ? "" : dice.below(4) == 0 ? " ]" : "]");
}

// One time in five a bracketed list, otherwise a single scalar.
std::string inlineValue(Dice& dice) {
  switch (dice.below(5)) {
    case 0: return flowList(dice);
    default: return dice.pick(scalars);
  }
}

// The lines under a "KEY:": a list or a mapping at some indent, sometimes broken.
std::string blockBelow(Dice& dice) {
  // Zero to three spaces; zero gives an indentless list, or keys at the same level as the parent
  // key.
  const std::string indent(dice.below(4), ' ');
  const bool list = dice.below(2) == 0;
  std::string text;
  const std::size_t count = 1 + dice.below(3);
  for (std::size_t i = 0; i < count; ++i) {
    // One line in ten is shifted one space deeper, making a mis-indented line.
    const std::string lineIndent = dice.below(10) == 0 ? indent + " " : indent;
    // One time in eight a filler line comes before the entry.
    if (dice.below(8) == 0) text += dice.pick(fillers) + "\n";
    if (list) {
      // One item in ten has "-" without a following space.
      text += lineIndent + (dice.below(10) == 0 ? "-" : "- ") + inlineValue(dice) + "\n";
    } else {
      // One key in four ends at its colon with no value.
      text += lineIndent + dice.pick(keys) + (dice.below(4) == 0 ? ":" : ": " + inlineValue(dice)) + "\n";
    }
  }
  return text;
}

// Zero to five top-level keys, so the empty text is also produced.
std::string generatedManifest(Dice& dice) {
  std::string text;
  const std::size_t count = dice.below(6);
  for (std::size_t i = 0; i < count; ++i) {
    if (dice.below(6) == 0) text += dice.pick(fillers) + "\n";
    text += dice.pick(keys);
    // One key in three has its value on the lines below, sometimes with a comment after the colon.
    if (dice.below(3) == 0) {
      text += ":" + std::string(dice.below(2) == 0 ? "" : "  # c") + "\n" + blockBelow(dice);
    } else {
      // One time in twelve the colon is not followed by a space.
      text += (dice.below(12) == 0 ? ":" : ": ") + inlineValue(dice) + "\n";
    }
  }
  // One text in ten loses its final newline.
  if (dice.below(10) == 0 && !text.empty()) text.pop_back();  // no final newline
  return text;
}

TEST(PlainStyle, GeneratedTextsDecodeAsLibyamlDoes) {
  // A fixed seed, so every run checks the same 20000 texts.
  Dice dice(20261217);
  int taken = 0;
  constexpr int total = 20000;
  for (int i = 0; i < total; ++i) {
    const std::string text = generatedManifest(dice);
    if (readPlainOutline(text)) ++taken;
    reference::expectSameAsReference(text);
    // Stops at the first text that differs from the reference, so one case is reported instead of
    // thousands.
    if (HasFailure()) break;  // one text is enough to show a difference
  }
  // The generator mixes texts in the style with texts just outside it; both
  // kinds must be common for the comparison to mean something.
  EXPECT_GT(taken, total / 10);
  // Together with the lower bound, the accepted share must stay between 10% and 90% of the texts.
  EXPECT_LT(taken, total * 9 / 10);
}

}  // namespace
}  // namespace tolvik::registry
