#pragma once

#include <string>
#include <string_view>

// Completion scripts. Each asks the program, at completion time, through the
// hidden request command for the candidates of the word under the cursor.
namespace tolvik::cli {

// `shell` is bash, zsh, fish or powershell; empty text for any other.
std::string completionScript(std::string_view shell, std::string_view program, bool descriptions);

// `text` with every `from` replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// The script texts, with {{PROG}} standing for the program's name and
// {{REQUEST}} for the request command and its fixed arguments.
extern const std::string_view bashScript;
extern const std::string_view zshScript;
extern const std::string_view fishScript;
extern const std::string_view powershellScript;

}  // namespace tolvik::cli
