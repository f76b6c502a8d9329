#pragma once

// Drives real shells through tolvik's completion scripts, non-interactively:
// bash (with and without bash-completion) by setting COMP_WORDS and calling
// the completion function, zsh through a pseudo-terminal (zpty) with the
// script autoloaded from $fpath, fish through `complete -C`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace tolvik::test {

enum class Shell { Bash, BashPlain, Zsh, Fish };

inline std::string shellName(Shell shell) {
  switch (shell) {
    case Shell::Bash: return "bash";
    case Shell::BashPlain: return "bash_without_bash_completion";
    case Shell::Zsh: return "zsh";
    case Shell::Fish: return "fish";
  }
  return "";
}

inline void PrintTo(Shell shell, std::ostream* os) { *os << shellName(shell); }

// The words readline hands to a bash completion function for `line`: split
// at blanks not escaped by a backslash, with each "=" a word of its own.
inline std::vector<std::string> readlineWords(const std::string& line) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      words.back() += line.substr(i++, 2);
    } else if (c == ' ') {
      if (!words.back().empty()) words.emplace_back();
    } else if (c == '=') {
      if (!words.back().empty()) words.emplace_back();
      words.back() = "=";
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty() && !line.ends_with(' ')) words.pop_back();
  return words;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

class CompletionShells : public testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    makeDirs(home / "bin");
    ASSERT_EQ(symlink(tolvikBinary().c_str(), (home / "bin/tolvik").c_str()), 0);
    writeFile(home / "completions/bash", tolvik({"completion", "bash"}).out);
    writeFile(home / "completions/tolvik.fish", tolvik({"completion", "fish"}).out);
  }

  // A package folder with its manifest and install script.
  void addPackage(const std::string& root, const std::string& os, const std::string& name, const std::string& version,
                  const std::string& description) {
    const std::string dir = root + "/" + os + "/" + name;
    writePackage(dir, "name: " + name + "\nversion: \"" + version + "\"\ndescription: " + description + "\n", "true\n",
                 0644);
  }

  RunOptions options() const {
    RunOptions result;
    result.env = {"PATH=" + home.path() + "/bin:/usr/local/bin:/usr/bin:/bin", "HOME=" + home.path(), "LANG=C.UTF-8",
                  "NO_COLOR=1", "TERM=dumb"};
    result.dir = home.path();
    return result;
  }

  // The raw candidates the shell offers for `line` (cursor at its end).
  std::vector<std::string> offered(const std::string& line) {
    switch (GetParam()) {
      case Shell::Bash: return bash(line, true);
      case Shell::BashPlain: return bash(line, false);
      case Shell::Zsh: return zsh(line);
      case Shell::Fish: return fish(line);
    }
    return {};
  }

  // The candidates as words: bash's quoting and description column, fish's
  // descriptions and a directory's trailing "/" taken off.
  std::set<std::string> complete(const std::string& line) {
    static const std::regex description(R"(( +\(.*\)|\t.*)$)");
    static const std::regex backslash(R"(\\(.))");
    std::set<std::string> words;
    for (std::string candidate : offered(line)) {
      candidate = std::regex_replace(candidate, description, "");
      candidate = std::regex_replace(candidate, backslash, "$1");
      if (candidate.size() > 1 && candidate.ends_with('/')) candidate.pop_back();
      words.insert(candidate);
    }
    return words;
  }

  std::vector<std::string> bash(const std::string& line, bool withBashCompletion) {
    const std::string driver =
        std::string(withBashCompletion ? "source /usr/share/bash-completion/bash_completion\n" : "") +
        "source \"$HOME/completions/bash\"\n"
        "COMP_LINE=$1; COMP_POINT=${#1}; shift\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 ))\n"
        "_tolvik tolvik \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::vector<std::string> args = {"--norc", "--noprofile", "-c", driver, "bash", line};
    for (const auto& word : readlineWords(line)) args.push_back(word);
    RunOutput result = run("/bin/bash", args, options());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return nonEmpty(lines(result.out));
  }

  // zsh's script and completion dump, in the tests' working directory and
  // shared by every test process: building the dump takes seconds, reading
  // it a few milliseconds. A lock keeps parallel test processes apart.
  static const std::string& zshDirectory() {
    static const std::string directory = [] {
      const std::string path = std::filesystem::current_path().string() + "/zsh-completion";
      makeDirs(path + "/functions");
      int lock = open((path + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
      flock(lock, LOCK_EX);
      writeFile(path + "/functions/_tolvik.new", tolvik({"completion", "zsh"}).out);
      std::filesystem::rename(path + "/functions/_tolvik.new", path + "/functions/_tolvik");
      if (!std::filesystem::exists(path + "/zcompdump")) {
        run("/usr/bin/zsh", {"-f", "-c",
                             "fpath=(" + path + "/functions $fpath); autoload -Uz compinit; compinit -u -d " + path +
                                 "/zcompdump.new"});
        std::filesystem::rename(path + "/zcompdump.new", path + "/zcompdump");
      }
      close(lock);
      return path;
    }();
    return directory;
  }

  std::vector<std::string> zsh(const std::string& line) {
    // The inner shell records every match offered to compadd in a file.
    const std::string shared = zshDirectory();
    writeFile(home / "setup.zsh", "fpath=(" + shared +
                                      "/functions $fpath)\n"
                                      "autoload -Uz compinit && compinit -C -d " +
                                      shared +
                                      "/zcompdump\n"
                                      "compadd() {\n"
                                      "  local -a hits\n"
                                      "  builtin compadd -O hits \"$@\"\n"
                                      "  (( $#hits )) && print -r -l -- \"${hits[@]}\" >> \"$HOME/offered\"\n"
                                      "  builtin compadd \"$@\"\n"
                                      "}\n"
                                      "PROMPT='READY> '\n");
    const std::string driver =
        "zmodload zsh/zpty\n"
        "zpty shell 'zsh -f -i'\n"
        "zpty -w shell 'source \"$HOME/setup.zsh\"'\n"
        "zpty -r shell out '*READY> *'\n"
        "zpty -w -n shell \"$1\"$'\\t'\n"
        "zpty -w shell $'\\C-u'\"print -r -- FIN''ISHED\"\n"
        "zpty -r shell out '*FINISHED*'\n"
        "zpty -d shell\n";
    unlink((home / "offered").c_str());
    RunOutput result = run("/usr/bin/zsh", {"-f", "-c", driver, "zsh", line}, options());
    EXPECT_EQ(result.status, 0) << result.err;
    return lines(readFile(home / "offered"));
  }

  std::vector<std::string> fish(const std::string& line) {
    RunOutput result =
        run("/usr/bin/fish",
            {"--no-config", "-c", "source $HOME/completions/tolvik.fish; complete -C\"$argv[1]\"", line}, options());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return lines(result.out);
  }

  static std::vector<std::string> nonEmpty(std::vector<std::string> items) {
    std::erase(items, "");
    return items;
  }

  TempDir home;
};

}  // namespace tolvik::test
