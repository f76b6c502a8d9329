// The one-pass manifest decoder against the reference decoder built on
// libyaml's document tree: the same record, marks and error, byte for byte,
// over the fuzzing seeds, every manifest in the repository and texts that
// stress what the one pass does differently (aliases, the nesting limit,
// which of several faults is reported).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reference_manifest.h"
#include "same_as_reference.h"
#include "registry/manifest.h"
#include "support/harness.h"

namespace tolvik::registry {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fuzzing seeds and every manifest kept in the repository.
std::vector<fs::path> manifestFiles() {
  const fs::path source = test::sourceDir();
  std::vector<fs::path> files;
  for (const char* tree : {"fuzz/corpus/manifest", "examples", "scripts/dist-check", "tests"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / tree)) {
      const fs::path& path = entry.path();
      const bool seed = path.parent_path().filename() == "manifest";
      if (entry.is_regular_file() && (seed || path.extension() == ".yaml" || path.extension() == ".yml")) {
        files.push_back(path);
      }
    }
  }
  return files;
}

TEST(ManifestReference, AgreesOnEveryManifestFile) {
  const std::vector<fs::path> files = manifestFiles();
  ASSERT_GE(files.size(), 15u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    reference::expectSameAsReference(readAll(path));
  }
}

std::string nested(int depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ManifestReference, AgreesOnTextsThatStressOnePass) {
  const std::vector<std::string> texts = {
      // Aliases of scalars, lists and mappings, as values, items and keys.
      "name: &n nginx\nauthor: *n\n",
      "x: &deps [a, b]\ndependencies: *deps\ntags: *deps\n",
      "x: &vars {A: \"1\", B: ~}\nenv_vars: *vars\n",
      "x: &k version\n*k : 1.0\n",
      "x: &k name\n*k : a\nname: b\n",
      "x: &s ~\nname: *s\ntags: [*s, a]\n",
      "x: &l [a]\ntags: [*l]\n",
      "x: &m {a: b}\nenv_vars: {k: *m}\n",
      "x: &m {a: b}\nenv_vars: {*m : v}\n",
      "tags: &t [a, *t]\n",
      "&r {a: 1, env_vars: *r}\n",
      "&r {env_vars: *r}\n",
      "&r {x: [1], env_vars: *r}\n",
      "&r {a: b, a: c, env_vars: *r}\n",
      "&r {tags: *r}\n",
      "&r [*r]\n",
      "deep: [[[&d [a, [b]]]]]\ntags: *d\n",
      "deep: [[[&d {a: b}]]]\nenv_vars: *d\n",
      "deep: [[[&d {a: [b]}]]]\nenv_vars: *d\n",
      "x: &a 1\ny: &a [2]\ntags: *a\n",
      "x: &a [1]\ny: &a 2\ntags: *a\n",
      "a: &a [x, y]\nb: &b [*a, *a]\nc: &c [*b, *b]\ntags: *c\n",
      "name: *missing\n",
      "name: *missing\nversion: [\n",
      "name: *missing\nx: " + nested(70, "a") + "\n",
      "x: " + nested(70, "a") + "\nname: *missing\n",
      // Which fault is reported when there are several.
      "tags: a\nversion: [\n",
      "name: a\nname: b\n--- x\n",
      "name: a\nname: b\n",
      "name: a\nfoo\n",
      "name: a\n...\nfoo: [\n",
      "name: a\n--- [\n",
      "name: a\n---\n" + nested(70, "a") + "\n",
      "x: " + nested(64, "a") + "\n",
      "x: " + nested(65, "a") + "\n",
      nested(65, "a") + "\n",
      "x: [\n" + nested(70, "a"),
      "env_vars: {a: [b], a: c}\n",
      "env_vars: {a: b, a: c, d: [e]}\n",
      "env_vars: {~: b, null: c}\n",
      "env_vars: {\"a\\0b\": \"c\\0\"}\nname: \"x\\0\"\ntags: [\"\\0\"]\n",
      "dependencies: [a, ~, \"~\", '', b]\n",
      "[a, b]\n",
      "plain text\n",
      "\"null\"\n",
      "{[a]: b, {c: d}: e, name: f}\n",
      "\xEF\xBB\xBFname: a\n",
      "name: a\n\xff\n",
      "\xEF\xBB\xBFname: \xc3\n",
      "name: a\r\nversion: [b\r\n",
      "? name\n: a\n? [tags]\n: b\n",
      "name: !!str 12\ntags: !custom [a]\n",
      "name: |\n  line\n  two\ndescription: >\n  folded\n  text\n",
      "",
      "---\n",
      "...\n",
      "# only\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    reference::expectSameAsReference(text);
  }
}

}  // namespace
}  // namespace tolvik::registry
