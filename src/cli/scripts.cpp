#include "cli/scripts.h"

#include "cli/execute.h"

namespace tolvik::cli {

namespace {

// An unknown shell yields an empty view, which completionScript returns as "" because there is
// nothing to replace.
std::string_view scriptFor(std::string_view shell) {
  if (shell == "bash") return bashScript;
  if (shell == "zsh") return zshScript;
  if (shell == "fish") return fishScript;
  if (shell == "powershell") return powershellScript;
  return {};
}

}  // namespace

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement containing from is not replaced
  // again; replacing "a" by "aa" in "a" gives "aa".
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string completionScript(std::string_view shell, std::string_view program, bool descriptions) {
  std::string request(completionRequest);
  // The request becomes "__complete --" or "__complete --no-descriptions --".
  request += descriptions ? " --" : " --no-descriptions --";
  return replaceAll(replaceAll(std::string(scriptFor(shell)), "{{REQUEST}}", request), "{{PROG}}", program);
}

}  // namespace tolvik::cli
