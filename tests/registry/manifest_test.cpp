// Manifest texts and the fields they decode to, or their failure.
#include "registry/manifest.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "support/case_name.h"

namespace tolvik::registry {
namespace {

using Texts = std::vector<std::string>;
using Vars = std::map<std::string, std::string>;

// The fields a manifest can set, in record order.
struct Fields {
  // Default initializers let a case name only the fields it sets.
  std::string Name{}, Version{}, Description{}, Author{}, Homepage{}, InstallDir{}, ScriptPath{};
  Texts Dependencies{}, PostInstall{}, PreInstall{};
  Vars EnvVars{};
  Texts Tags{};
  std::string Checksum{};

  // Builds a tuple of references to every member in declaration order, so equality compares all
  // thirteen fields member by member. A new field must be added here, in fieldsOf and in PrintTo,
  // or tests will not see it.
  auto tie() const {
    return std::tie(Name, Version, Description, Author, Homepage, InstallDir, ScriptPath, Dependencies, PostInstall,
                    PreInstall, EnvVars, Tags, Checksum);
  }
  // Used by EXPECT_EQ in GivesFieldsOrFails, so two Fields are equal only when every string, list
  // and map matches exactly, order of list items included.
  bool operator==(const Fields& other) const { return tie() == other.tie(); }
};

// Positional aggregate initialization: the values must follow the order of the members in Fields.
// Members that exist only on Package and not in a manifest, such as Available or AbsDir, are left
// out, so the decode tests compare only what a manifest sets.
Fields fieldsOf(const Package& p) {
  return {p.Name,         p.Version,     p.Description, p.Author,  p.Homepage, p.InstallDir, p.ScriptPath,
          p.Dependencies, p.PostInstall, p.PreInstall,  p.EnvVars, p.Tags,     p.Checksum};
}

// Found by gtest through argument-dependent lookup to print Fields when an assertion fails. Every
// value is wrapped in angle brackets so empty strings and trailing spaces show, e.g. a Name of ""
// prints as name<>.
void PrintTo(const Fields& f, std::ostream* os) {
  // Prints a list as its items each in brackets, e.g. {"a", ""} prints as [<a><>], which keeps an
  // empty item apart from an empty list "[]".
  auto list = [](const Texts& items) {
    std::string out = "[";
    for (const auto& item : items) out += "<" + item + ">";
    return out + "]";
  };
  *os << "{name<" << f.Name << "> version<" << f.Version << "> description<" << f.Description << "> author<" << f.Author
      << "> homepage<" << f.Homepage << "> install_dir<" << f.InstallDir << "> script_path<" << f.ScriptPath
      << "> dependencies" << list(f.Dependencies) << " post_install" << list(f.PostInstall) << " pre_install"
      << list(f.PreInstall) << " env_vars{";
  // EnvVars is a std::map, so variables print in sorted key order, not the order the manifest
  // wrote them.
  for (const auto& [k, v] : f.EnvVars) *os << "<" << k << ">=<" << v << ">";
  *os << "} tags" << list(f.Tags) << " checksum<" << f.Checksum << ">}";
}

// One row of the decode table: a title used for the test name, the manifest text, and either the
// fields it must decode to or nullopt when decoding must fail.
struct DecodeCase {
  const char* title;
  std::string yaml;
  std::optional<Fields> expected;  // nullopt: the manifest fails
};

// Prints only the title, so gtest's parameter description stays short instead of dumping the YAML
// text.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.title; }

// Builds Fields with one member set through a designated initializer; every other member keeps its
// empty default, so the case also checks that nothing else was filled in.
Fields withName(std::string name) { return Fields{.Name = std::move(name)}; }
Fields withVersion(std::string version) { return Fields{.Version = std::move(version)}; }
Fields withDependencies(Texts items) { return Fields{.Dependencies = std::move(items)}; }
Fields withEnv(Vars vars) { return Fields{.EnvVars = std::move(vars)}; }

// Absent and null values both appear as empty strings, lists and maps in Fields, so "name: ~" and
// a manifest with no name give the same expected value. A case expecting Fields{} therefore checks
// only that the text decodes and sets nothing.
const DecodeCase decodeCases[] = {
    // Empty and null documents.
    {"empty text", "", Fields{}},
    {"comment only", "# nothing here\n", Fields{}},
    {"null document", "~\n", Fields{}},
    {"bare document marker", "---\n", Fields{}},
    {"empty flow mapping", "{}\n", Fields{}},

    // Every key, block style.
    {"every key",
     "name: nginx\nversion: 1.24.0\ndescription: Web 服务器\nauthor: ops\nhomepage: https://nginx.example\n"
     "install_dir: /opt/nginx\nscript_path: bin/setup.sh\ndependencies:\n  - pcre\n  - zlib\n"
     "post_install:\n  - systemctl enable nginx\npre_install:\n  - useradd nginx\n"
     "env_vars:\n  PORT: \"8080\"\n  MODE: prod\ntags: [web, proxy]\nchecksum: sha256:abc\n",
     Fields{"nginx", "1.24.0", "Web 服务器", "ops", "https://nginx.example", "/opt/nginx", "bin/setup.sh",
            Texts{"pcre", "zlib"}, Texts{"systemctl enable nginx"}, Texts{"useradd nginx"},
            Vars{{"MODE", "prod"}, {"PORT", "8080"}}, Texts{"web", "proxy"}, "sha256:abc"}},

    // Plain scalars keep exactly the characters written.
    {"plain 1.10 stays 1.10", "version: 1.10\n", withVersion("1.10")},
    {"plain integer", "version: 2\n", withVersion("2")},
    {"plain boolean word", "version: yes\n", withVersion("yes")},
    {"plain octal-looking", "version: 0755\n", withVersion("0755")},
    {"plain date", "version: 2024-01-31\n", withVersion("2024-01-31")},
    {"plain float exponent", "version: 1e3\n", withVersion("1e3")},
    {"plain with inner spaces", "name: my  tool\n", withName("my  tool")},
    {"crlf line ends", "name: a\r\nversion: 1.0\r\n", Fields{.Name = "a", .Version = "1.0"}},
    {"byte order mark", "\xEF\xBB\xBFname: a\n", withName("a")},

    // Quoted and block scalars give their content.
    {"double-quoted null is text", "name: \"null\"\n", withName("null")},
    {"single-quoted tilde is text", "name: '~'\n", withName("~")},
    {"double-quoted escapes", "name: \"a\\tb\\u00e9\\\"\"\n", withName("a\tb\xC3\xA9\"")},
    {"single-quoted doubled quote", "name: 'it''s'\n", withName("it's")},
    {"literal block", "description: |\n  line one\n  line two\n", Fields{.Description = "line one\nline two\n"}},
    {"folded block", "description: >\n  line one\n  line two\n", Fields{.Description = "line one line two\n"}},
    {"quoted empty text", "name: \"\"\n", withName("")},

    // Null forms.
    {"null tilde", "name: ~\n", withName("")},
    {"null word", "name: null\n", withName("")},
    {"null capitalised", "name: Null\n", withName("")},
    {"null upper case", "name: NULL\n", withName("")},
    {"nothing after the colon", "name:\nversion: 1\n", withVersion("1")},
    {"nUll is text", "name: nUll\n", withName("nUll")},
    {"null list", "dependencies: ~\n", Fields{}},
    {"null mapping", "env_vars:\n", Fields{}},
    {"null items dropped", "dependencies: [a, ~, b, null]\n", withDependencies({"a", "b"})},
    {"empty block item dropped", "dependencies:\n  - a\n  -\n  - b\n", withDependencies({"a", "b"})},
    {"quoted null item kept", "dependencies: [\"~\", 'null', \"\"]\n", withDependencies({"~", "null", ""})},
    {"plain scalars in a list", "dependencies: [1.10, yes, 3]\n", withDependencies({"1.10", "yes", "3"})},
    {"null env value kept empty", "env_vars:\n  A: ~\n  B:\n  C: 1.10\n",
     withEnv({{"A", ""}, {"B", ""}, {"C", "1.10"}})},

    // Keys are exact and case-sensitive; unknown keys are skipped whatever they hold.
    {"capitalised key ignored", "Version: 3\nName: X\nNAME: Y\n", Fields{}},
    {"capitalised key beside the real one", "Version: 3\nversion: 4\n", withVersion("4")},
    {"record-only field names ignored", "Available: true\nAbsDir: /x\nabs_script: /y\n", Fields{}},
    {"unknown key with nested value", "extra:\n  a: [1, {b: [c, d]}]\n  e: {f: g}\nname: a\n", withName("a")},
    {"quoted key matches", "\"name\": a\n", withName("a")},
    {"complex key ignored", "? [a, b]\n: c\nname: d\n", withName("d")},

    // Only the first document counts.
    {"second document ignored", "name: a\n---\nname: b\nversion: [x\n", withName("a")},
    {"explicit document end", "name: a\n...\n", withName("a")},
    {"garbage after an explicit document start", "name: a\n--- ]\n", withName("a")},
    {"unclosed quote in the second document", "name: a\n---\n\"abc\n", withName("a")},
    {"garbage after an explicit document end", "name: a\n...\n}\n", withName("a")},
    {"comment after the value", "{name: a}  # done\n", withName("a")},

    // Text after the first document's value belongs to that document.
    {"word after a flow mapping", "{name: p} x\n", std::nullopt},
    {"mapping after a flow mapping", "{name: p}\nx: 1\n", std::nullopt},
    {"stray closing brace", "{name: p}}\n", std::nullopt},
    {"stray bracket after a block mapping", "name: p\n]\n", std::nullopt},

    // Anchors and aliases resolve to the anchored value.
    {"alias to a list", "common: &deps [x, y]\ndependencies: *deps\n", withDependencies({"x", "y"})},
    {"alias to a scalar", "v: &v 1.10\nversion: *v\n", withVersion("1.10")},
    {"merge key is an unknown key", "base: &b {name: x}\n<<: *b\n", Fields{}},

    // Wrong shapes fail, also for keys no command uses.
    {"top level plain text", "hello\n", std::nullopt},
    {"top level quoted text", "\"\"\n", std::nullopt},
    {"top level list", "- name: a\n", std::nullopt},
    {"text given a list", "name: [a]\n", std::nullopt},
    {"text given a mapping", "version: {major: 1}\n", std::nullopt},
    {"unused text given a list", "checksum: [a, b]\n", std::nullopt},
    {"unused text given a mapping", "author: {name: x}\n", std::nullopt},
    {"list given plain text", "tags: web\n", std::nullopt},
    {"list given quoted text", "dependencies: \"a b\"\n", std::nullopt},
    {"list given a mapping", "pre_install: {a: b}\n", std::nullopt},
    {"list item is a list", "dependencies: [[a]]\n", std::nullopt},
    {"list item is a mapping", "post_install:\n  - run: x\n", std::nullopt},
    {"env_vars given text", "env_vars: A=1\n", std::nullopt},
    {"env_vars given a list", "env_vars: [A, B]\n", std::nullopt},
    {"env value is a list", "env_vars:\n  A: [1]\n", std::nullopt},
    {"env key is a list", "env_vars:\n  ? [A]\n  : 1\n", std::nullopt},

    // Repeated keys fail.
    {"repeated version", "version: 1\nversion: 2\n", std::nullopt},
    {"repeated unknown key", "extra: 1\nextra: 2\n", std::nullopt},
    {"repeated key spelled quoted", "name: a\n'name': b\n", std::nullopt},
    {"repeated env variable", "env_vars:\n  A: 1\n  A: 2\n", std::nullopt},
    {"same key in two mappings is fine", "env_vars:\n  name: 1\nname: a\n",
     Fields{.Name = "a", .EnvVars = {{"name", "1"}}}},

    // Syntax errors fail.
    {"unclosed flow list", "dependencies: [a\n", std::nullopt},
    {"unclosed quote", "name: \"abc\n", std::nullopt},
    {"bad indentation", "name: a\n  version: 1\n", std::nullopt},
    {"tab indentation", "env_vars:\n\tA: 1\n", std::nullopt},
    {"undefined alias", "dependencies: *nowhere\n", std::nullopt},
};

// Parameterised fixture with no state of its own; each DecodeCase becomes one test instance.
class DecodeManifest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeManifest, GivesFieldsOrFails) {
  const DecodeCase& c = GetParam();
  // decodeManifest returns either the decoded Package or an error with message(); the table is run
  // through it one text at a time.
  auto decoded = decodeManifest(c.yaml);
  // For an expected failure the streamed message is evaluated only when the assertion fails, that
  // is, when decoded holds a value, so dereferencing it there does not touch an error.
  if (!c.expected) {
    EXPECT_FALSE(decoded.has_value()) << "decoded to " << testing::PrintToString(fieldsOf(*decoded));
    return;
  }
  // ASSERT ends the test before the dereference below when decoding failed, and shows the
  // decoder's own message.
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  // Compares the decoded package projected to its manifest fields against the expected ones; a
  // mismatch prints both through PrintTo(Fields).
  EXPECT_EQ(fieldsOf(*decoded), *c.expected);
}

// Instances are named through test::titleName, and the PrintTo above prints only the title.
INSTANTIATE_TEST_SUITE_P(Table, DecodeManifest, testing::ValuesIn(decodeCases), test::titleName<DecodeCase>);

// A failed manifest says why and where: line and column count from 1, columns
// in characters.
struct FailureCase {
  // Used for the test name and printed in place of the whole case.
  const char* title;
  // Manifest text that must fail to decode.
  std::string yaml;
  // The full text of error().message(), position included. For "name: a\nversion: [1]\n" the
  // column is 10 because "version: " takes nine characters and "[" follows. In "env_vars: {变量:
  // [1]}" the "[" is at column 16 by characters; counted in UTF-8 bytes it would be 20.
  std::string message;
};

// Prints only the title, as for DecodeCase.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.title; }

const FailureCase failureCases[] = {
    {"syntax error", "name: a\n  version: 1\n",
     "YAML 语法错误 (第 2 行第 10 列): mapping values are not allowed in this context"},
    {"unclosed flow list", "dependencies: [a\n", "YAML 语法错误 (第 2 行第 1 列): did not find expected ',' or ']'"},
    {"bad UTF-8 after a byte-order mark", "\xEF\xBB\xBFname: a\r\nversion: \xFF\n",
     "YAML 语法错误 (第 2 行第 10 列): invalid leading UTF-8 octet"},
    {"text after the value", "{name: p}\nx: 1\n",
     "YAML 语法错误 (第 2 行第 1 列): did not find expected <document start>"},
    {"top level not a mapping", "# list\n- a\n", "清单的顶层应为映射 (第 2 行第 1 列)"},
    {"text given a list", "name: a\nversion: [1]\n", "version 应为文本 (第 2 行第 10 列)"},
    {"list given text", "tags: web\n", "tags 应为列表 (第 1 行第 7 列)"},
    {"list item is a mapping", "dependencies:\n  - a\n  - {b: c}\n", "dependencies 应为文本的列表 (第 3 行第 5 列)"},
    {"env_vars given a list", "env_vars: [A]\n", "env_vars 应为映射 (第 1 行第 11 列)"},
    {"env value counted in characters", "env_vars: {变量: [1]}\n", "env_vars 应为文本到文本的映射 (第 1 行第 16 列)"},
    {"repeated key", "version: 1\nversion: 2\n", "重复的键 version (第 2 行第 1 列)"},
    {"repeated variable", "env_vars:\n  A: 1\n  A: 2\n", "重复的键 env_vars.A (第 3 行第 3 列)"},
    {"nesting too deep", "a: " + std::string(64, '[') + std::string(64, ']') + "\n",
     "清单嵌套超过 64 层 (第 1 行第 67 列)"},
    {"too large", "name: a\n" + std::string(maxManifestBytes, '#'), "清单超过 1 MiB"},
};

// Parameterised fixture over FailureCase, with no state of its own.
class ManifestFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ManifestFailure, SaysWhyAndWhere) {
  const FailureCase& c = GetParam();
  auto decoded = decodeManifest(c.yaml);
  ASSERT_FALSE(decoded.has_value());
  // The message must match exactly, so any change to wording, to counting from 1, or to counting
  // columns in characters breaks these cases.
  EXPECT_EQ(decoded.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, ManifestFailure, testing::ValuesIn(failureCases), test::titleName<FailureCase>);

// decodeManifestMarked reports the reason without the position and carries the position separately
// in mark.
TEST(ManifestFailure, PlaceIsAlsoGivenApart) {
  auto decoded = decodeManifestMarked("name: a\nname: b\n");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().reason(), "重复的键 name");
  // The mark points at the second "name" key, the repeat, not at the first one.
  EXPECT_EQ(decoded.error().mark.line, 2);
  EXPECT_EQ(decoded.error().mark.column, 1);
}

// Checks that decodeManifestMarked records where each top-level key and each variable was written.
TEST(ManifestMarks, KeysAndVariablesInWrittenOrder) {
  // The text mixes an unknown key, a field, a mapping of variables and a complex key "? [c]".
  auto decoded = decodeManifestMarked("dependecies: [a]\nname: x\nenv_vars:\n  B: 1\n  A: 2\n? [c]\n: d\n");
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  using Marked = std::vector<std::pair<std::string, Mark>>;
  // Turns each marked entry into "name@line:column" so a whole list compares in one EXPECT_EQ.
  auto flat = [](const Marked& marks) {
    std::vector<std::string> out;
    for (const auto& [name, mark] : marks)
      out.push_back(name + "@" + std::to_string(mark.line) + ":" + std::to_string(mark.column));
    return out;
  };
  // Every plain-text key is listed in written order, including "dependecies", which no field uses;
  // the complex key [c] is not listed.
  EXPECT_EQ(flat(decoded->marks.keys), (Texts{"dependecies@1:1", "name@2:1", "env_vars@3:1"}));
  // Variables keep their written order B then A, unlike the EnvVars map, which would sort them.
  EXPECT_EQ(flat(decoded->marks.envVars), (Texts{"B@4:3", "A@5:3"}));
}

// Nine levels of nine aliases each: expanded, 9^9 items. The decoder must
// neither expand nor walk it, whether the key is unknown or a list field.
std::string aliasBomb(std::string_view key) {
  // Level 0 is a plain list of nine scalars with the anchor l0.
  std::string yaml = "l0: &l0 [x, x, x, x, x, x, x, x, x]\n";
  // Each further level is a list of nine aliases to the level before, so the text grows by one
  // line per level while the expanded size is multiplied by nine each time.
  for (int level = 1; level <= 9; ++level) {
    std::string prev = "*l" + std::to_string(level - 1);
    yaml += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    // Puts a separator before every alias but the first, e.g. level 1 becomes "l1: &l1 [*l0, *l0,
    // *l0, *l0, *l0, *l0, *l0, *l0, *l0]".
    for (int i = 0; i < 9; ++i) yaml += (i ? ", " : "") + prev;
    yaml += "]\n";
  }
  // The bomb is placed under the given key, and "name: bomb" follows so a successful decode can
  // show that later keys were still read.
  return yaml + std::string(key) + ": *l9\nname: bomb\n";
}

// Under a key no field uses, decoding must succeed without expanding the aliases, and the later
// name must still be read.
TEST(DecodeManifestAliases, BombUnderUnknownKeyIsSkipped) {
  auto decoded = decodeManifest(aliasBomb("unused"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ(decoded->Name, "bomb");
}

// The items of l9 are lists, not text, so a list field fails on its first item instead of walking
// the whole expansion.
TEST(DecodeManifestAliases, BombUnderListFieldFailsOnShape) {
  EXPECT_FALSE(decodeManifest(aliasBomb("tags")).has_value());
}

// In "loop" the only item is the list itself, so dependencies gets a list item; in env_vars the
// value of A is the mapping itself, not text. Both fail on shape instead of recursing.
TEST(DecodeManifestAliases, SelfReferenceFailsOnShape) {
  EXPECT_FALSE(decodeManifest("loop: &loop [*loop]\ndependencies: *loop\n").has_value());
  EXPECT_FALSE(decodeManifest("env_vars: &m {A: *m}\n").has_value());
}

// One anchored list feeds three fields. Each gets the same items with the null dropped, so
// decoding one field must not change the shared node for the others.
TEST(DecodeManifestAliases, SharedListIsDecodedForEachField) {
  auto decoded = decodeManifest("tags: &t [a, ~, b]\ndependencies: *t\npre_install: *t\n");
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ(decoded->Tags, (Texts{"a", "b"}));
  EXPECT_EQ(decoded->Dependencies, (Texts{"a", "b"}));
  EXPECT_EQ(decoded->PreInstall, (Texts{"a", "b"}));
}

}  // namespace
}  // namespace tolvik::registry
