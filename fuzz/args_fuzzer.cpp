// Feeds arbitrary command lines (words separated by NUL bytes) through the
// command-line library, on a tree of tolvik's shape whose handlers only record
// that they ran. Checks that at most one handler runs, that a handler's run
// is a success, and that info's handler only ever gets exactly one word.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/execute.h"

namespace {

struct Runs {
  int count = 0;
  std::size_t infoWords = 1;
};

tolvik::cli::Handler recorder(Runs& runs, bool isInfo = false) {
  return [&runs, isInfo](tolvik::cli::Command&, const std::vector<std::string>& words) -> tolvik::base::Expected<void> {
    ++runs.count;
    if (isInfo) runs.infoWords = words.size();
    return {};
  };
}

// The shape of tolvik's tree: four shared options, install with --all, list,
// info taking exactly one word, detect.
std::unique_ptr<tolvik::cli::Command> makeTree(Runs& runs) {
  using tolvik::cli::Command;
  auto root = std::make_unique<Command>("tolvik", "short", "long");
  root->addSharedText("packages-dir", 'p', "./packages", "root");
  root->addSharedSwitch("verbose", 'v', "verbose");
  root->addSharedSwitch("dry-run", 0, "dry run");
  root->addSharedText("os", 0, "", "os");
  auto& install = root->add(std::make_unique<Command>("install [name...]", "install", "long", recorder(runs)));
  install.addSwitch("all", 0, "all");
  root->add(std::make_unique<Command>("list", "list", "long", recorder(runs)));
  auto& info = root->add(std::make_unique<Command>("info [name]", "info", "", recorder(runs, true)));
  info.argRule = tolvik::cli::exactArgs(1);
  root->add(std::make_unique<Command>("detect", "detect", "", recorder(runs)));
  return root;
}

std::vector<std::string> splitWords(std::string_view bytes) {
  std::vector<std::string> words;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    words.emplace_back(bytes.substr(0, end));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Runs runs;
  auto root = makeTree(runs);
  const auto result = tolvik::cli::execute(*root, splitWords({reinterpret_cast<const char*>(data), size}));
  if (runs.count > 1 || (runs.count == 1 && !result) || runs.infoWords != 1) __builtin_trap();
  if (!result && result.error().message().empty()) __builtin_trap();
  return 0;
}
