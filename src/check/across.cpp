// The checks that look at several package folders of one OS directory at once.
#include "check/across.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/path.h"
#include "base/text.h"
#include "check/folder.h"
#include "registry/dependency_walk.h"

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

// The dependency cycles among the packages that win their name, walked in
// name order. Each cycle is reported once, on the package of the cycle whose
// name sorts first, at its dependency that leads on.
class CycleReport {
 public:
  CycleReport(std::vector<Folder>& folders, const std::map<std::string, std::size_t>& winners)
      : folders_(folders), winners_(winners) {}

  void run() {
    registry::DependencyWalk walk([this](const std::string& key) { return winner(key); },
                                  [this](const std::vector<std::string>& cycle) { return report(cycle); });
    for (const auto& entry : winners_) (void)walk.visit(entry.first);  // neither callback fails
  }

 private:
  // Only the dependencies that name a package are followed.
  base::Expected<const registry::Package*> winner(const std::string& key) const {
    auto found = winners_.find(key);
    return found == winners_.end() ? nullptr : &packageOf(folders_[found->second]);
  }

  base::Expected<void> report(std::vector<std::string> cycle) {
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    std::string text;
    for (const std::string& name : cycle) text += label(name) + " → ";
    text += label(cycle.front());
    if (!reported_.insert(text).second) return {};
    Folder& first = folders_[winners_.at(cycle.front())];
    const std::string& next = cycle.size() > 1 ? cycle[1] : cycle.front();
    fail(first, dependencyMark(first, next), "循环依赖: " + text);
    return {};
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
  std::set<std::string> reported_;
};

}  // namespace

void inspectAcrossFolders(std::vector<Folder>& folders, const registry::Registry& registry,
                          const std::string& dirPath) {
  const std::map<std::string, std::size_t> winners = winningFolders(folders, registry);
  inspectDependencies(folders, winners, registry, dirPath);
  CycleReport(folders, winners).run();
}

}  // namespace tolvik::check
