// Manifests built to exhaust the decoder: deep nesting, a huge file, alias
// bombs. Each is decoded or rejected in bounded time and memory; the other
// packages of the root are not affected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // the shadow memory needs a huge address space
#else
constexpr bool sanitized = false;
#endif

// `tolvik list` on `root`, killed after two minutes, its address space capped
// at `memoryMiB` (not under AddressSanitizer).
RunOutput listWithin(const PackagesRoot& root, int memoryMiB) {
  const std::string limit = sanitized ? "" : "ulimit -v " + std::to_string(memoryMiB * 1024) + "; ";
  return run("/bin/bash", {"-c", limit + "exec timeout -s KILL 120 \"$0\" list -p \"$1\" --os \"$2\"", tolvikBinary(),
                           root.path(), osID});
}

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Nine levels of nine aliases each: 9^9 scalars if anything expanded them.
std::string aliasBomb() {
  std::string yaml = "x0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level < 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    yaml += "x" + std::to_string(level) + ": &a" + std::to_string(level) + " [" + repeat(previous + ", ", 8) +
            previous + "]\n";
  }
  return yaml;
}

// Block mappings nested `depth` levels deep, the top mapping included.
std::string blockNesting(int depth) {
  std::string yaml = "x:\n";
  for (int level = 1; level < depth; ++level) yaml += std::string(level, ' ') + "k:\n";
  return yaml;
}

struct Hostile {
  const char* label;
  std::string manifest;
  bool loads;  // the package is listed (decoded), else skipped (rejected)
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.label; }

class HostileManifest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileManifest, IsDecodedOrRejectedInBoundedTimeAndMemory) {
  PackagesRoot root;
  root.addPackage("a-good", "version: \"1\"\n");
  root.addPackage("hostile", GetParam().manifest);

  const RunOutput result = listWithin(root, 512);

  std::vector<std::string> rows = {listRow({"a-good", 14}, {"1", 11}, true, "")};
  if (GetParam().loads) rows.push_back(listRow({"hostile", 13}, {"", 12}, true, ""));
  EXPECT_EQ(result.out, listTable(rows));
  EXPECT_EQ(result.err, GetParam().loads ? "" : skippedNotice(1));
  EXPECT_EQ(result.status, 0);
}

// Collections may nest 64 levels deep, the top mapping included; deeper ones
// (which libyaml scans in quadratic time) are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileManifest,
    testing::Values(Hostile{"flow_nesting_at_limit", "x: " + repeat("[", 63) + repeat("]", 63) + "\n", true},
                    Hostile{"flow_nesting_over_limit", "x: " + repeat("[", 64) + repeat("]", 64) + "\n", false},
                    Hostile{"block_nesting_at_limit", blockNesting(64), true},
                    Hostile{"block_nesting_over_limit", blockNesting(65), false},
                    Hostile{"deep_flow_nesting_unused_key", "x: " + repeat("[", 100000) + repeat("]", 100000) + "\n",
                            false},
                    Hostile{"deep_flow_nesting_used_key",
                            "dependencies: " + repeat("{a: ", 100000) + "b" + repeat("}", 100000) + "\n", false},
                    Hostile{"deep_block_nesting", blockNesting(1000), false},
                    Hostile{"unclosed_flow_nesting", "x: " + repeat("[", 100000) + "\n", false},
                    Hostile{"alias_bomb_unused_keys", aliasBomb(), true},
                    Hostile{"alias_bomb_into_list", aliasBomb() + "tags: *a8\n", false},
                    Hostile{"alias_bomb_into_env_vars", aliasBomb() + "env_vars: *a8\n", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A manifest of exactly `size` bytes: a list of one-letter tags after a
// comment line that makes the sizes add up.
void writeTagList(const std::string& path, std::size_t size) {
  const std::string head = "tags:\n#" + std::string((size - 8) % 6, 'x') + "\n";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << head;
  const std::string chunk = repeat("  - a\n", 10000);
  std::size_t left = size - head.size();
  for (; left >= chunk.size(); left -= chunk.size()) file << chunk;
  file << chunk.substr(0, left);
}

// Up to 1 MiB a manifest is decoded, whatever its shape; beyond it, it is
// refused before any decoding, so a 50 MiB text of millions of tiny nodes
// (a minute and gigabytes to load) costs nothing.
TEST(HugeManifest, IsDecodedUpToOneMiBAndRefusedBeyond) {
  struct Size {
    std::size_t bytes;
    bool loads;
  };
  const std::size_t MiB = std::size_t(1) << 20;
  for (const Size& size : {Size{MiB, true}, Size{MiB + 1, false}, Size{50 * MiB, false}}) {
    PackagesRoot root;
    root.addPackage("huge", "");
    writeTagList(root.folder("huge") + "/package.yaml", size.bytes);
    ASSERT_EQ(std::filesystem::file_size(root.folder("huge") + "/package.yaml"), size.bytes);

    const RunOutput result = listWithin(root, 512);

    const std::vector<std::string> rows = {listRow({"huge", 16}, {"", 12}, true, "")};
    EXPECT_EQ(result.out, size.loads ? listTable(rows) : listEmpty(root.path())) << size.bytes;
    EXPECT_EQ(result.err, size.loads ? "" : skippedNotice(1));
    EXPECT_EQ(result.status, 0);
  }
}

// A sparse 8 GiB manifest costs no disk, but reading it whole took minutes
// and then ended tolvik with std::bad_alloc. Only the first bytes are read.
TEST(HugeManifest, SparseGigabytesAreNotReadWhole) {
  PackagesRoot root;
  root.addPackage("a-good", "version: \"1\"\n");
  root.addPackage("sparse", "");
  ASSERT_EQ(truncate((root.folder("sparse") + "/package.yaml").c_str(), off_t(8) << 30), 0);

  const RunOutput result = listWithin(root, 512);

  EXPECT_EQ(result.out, listTable({listRow({"a-good", 14}, {"1", 11}, true, "")}));
  EXPECT_EQ(result.err, skippedNotice(1));
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace tolvik::test
