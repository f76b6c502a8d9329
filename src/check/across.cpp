// The checks that look at several package folders of one OS directory at once.
#include "check/across.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "base/path.h"
#include "base/text.h"
#include "check/folder.h"

namespace tolvik::check {
namespace {

void fail(Folder& folder, registry::Mark mark, std::string message) {
  folder.findings.push_back({Level::Error, folder.manifestPath, mark, std::move(message)});
}

const registry::Package& packageOf(const Folder& folder) { return folder.manifest->package; }

// Package name to the folder that gives it: the one whose package the
// registry kept. The folders it hid are reported.
std::map<std::string, std::size_t> winningFolders(std::vector<Folder>& folders, const registry::Registry& registry) {
  std::map<std::string, std::size_t> winners;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!folders[i].manifest) continue;
    const registry::Package& pkg = packageOf(folders[i]);
    auto kept = registry.Find(pkg.Name);
    if (kept && *kept == &pkg) winners.emplace(pkg.Name, i);
  }
  for (Folder& folder : folders) {
    if (!folder.manifest) continue;
    const std::string& name = packageOf(folder).Name;
    const Folder& winner = folders[winners.at(name)];
    if (&winner == &folder) continue;
    fail(folder, keyMark(folder, "name"),
         "软件包名 [" + label(name) + "] 也由文件夹 " + label(winner.path) + " 给出: 加载时它生效，这个文件夹被隐藏");
  }
  return winners;
}

void inspectDependencies(std::vector<Folder>& folders, const std::map<std::string, std::size_t>& winners,
                         const registry::Registry& registry, const std::string& dirPath) {
  std::map<std::string, std::string> unusable;  // lower-cased folder name → path of a folder giving no package
  for (const registry::SkippedFolder& folder : registry.Skipped()) {
    unusable.try_emplace(base::toLower(folder.folder), base::joinPath(dirPath, folder.folder));
  }
  for (const auto& [name, index] : winners) {
    Folder& folder = folders[index];
    const std::vector<std::string>& dependencies = packageOf(folder).Dependencies;
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
      const std::string key = base::toLower(dependencies[i]);
      if (winners.contains(key)) continue;
      const registry::Mark mark = folder.manifest->marks.dependencies[i];
      auto broken = unusable.find(key);
      if (broken != unusable.end()) {
        fail(folder, mark,
             "依赖 [" + label(dependencies[i]) + "] 的文件夹 " + label(broken->second) + " 没有可用的清单");
      } else {
        fail(folder, mark, "依赖 [" + label(dependencies[i]) + "] 不是这个系统目录中的软件包");
      }
    }
  }
}

// Depth-first over the packages that win their name, following the
// dependencies that name one. Each cycle is reported once, on the package of
// the cycle whose name sorts first, at its dependency that leads on.
class CycleFinder {
 public:
  CycleFinder(std::vector<Folder>& folders, const std::map<std::string, std::size_t>& winners)
      : folders_(folders), winners_(winners) {}

  void run() {
    for (const auto& entry : winners_) {
      if (!state_.contains(entry.first)) visitFrom(entry.first);
    }
  }

 private:
  enum class State { OnPath, Done };
  struct Frame {
    std::string name;
    const std::vector<std::string>* dependencies;  // those of the package named
    std::size_t next = 0;
  };

  Frame frameOf(const std::string& name) const { return {name, &packageOf(folders_[winners_.at(name)]).Dependencies}; }

  void visitFrom(const std::string& start) {
    std::vector<Frame> path{frameOf(start)};
    state_[start] = State::OnPath;
    while (!path.empty()) {
      Frame& top = path.back();
      const std::vector<std::string>& dependencies = *top.dependencies;
      if (top.next == dependencies.size()) {
        state_[top.name] = State::Done;
        path.pop_back();
        continue;
      }
      const std::string key = base::toLower(dependencies[top.next++]);
      if (!winners_.contains(key)) continue;
      auto state = state_.find(key);
      if (state == state_.end()) {
        state_[key] = State::OnPath;
        path.push_back(frameOf(key));
      } else if (state->second == State::OnPath) {
        report(path, key);
      }
    }
  }

  void report(const std::vector<Frame>& path, const std::string& closing) {
    std::vector<std::string> cycle;
    auto from = std::find_if(path.begin(), path.end(), [&](const Frame& frame) { return frame.name == closing; });
    for (auto it = from; it != path.end(); ++it) cycle.push_back(it->name);
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    std::string text;
    for (const std::string& name : cycle) text += label(name) + " → ";
    text += label(cycle.front());
    if (!reported_.insert(text).second) return;
    Folder& first = folders_[winners_.at(cycle.front())];
    const std::string& next = cycle.size() > 1 ? cycle[1] : cycle.front();
    fail(first, dependencyMark(first, next), "循环依赖: " + text);
  }

  static registry::Mark dependencyMark(const Folder& folder, const std::string& key) {
    const std::vector<std::string>& dependencies = packageOf(folder).Dependencies;
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
      if (base::toLower(dependencies[i]) == key) return folder.manifest->marks.dependencies[i];
    }
    return {};
  }

  std::vector<Folder>& folders_;
  const std::map<std::string, std::size_t>& winners_;
  std::unordered_map<std::string, State> state_;  // looked up only, never walked
  std::set<std::string> reported_;
};

}  // namespace

void inspectAcrossFolders(std::vector<Folder>& folders, const registry::Registry& registry,
                          const std::string& dirPath) {
  const std::map<std::string, std::size_t> winners = winningFolders(folders, registry);
  inspectDependencies(folders, winners, registry, dirPath);
  CycleFinder(folders, winners).run();
}

}  // namespace tolvik::check
