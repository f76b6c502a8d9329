/*
 * Builds, in memory, what import writes for one planned package folder: a YAML manifest, a bash
 * install script, and a map of package files to copy. folderContent calls manifest and
 * installScript, and both reach units through the folder's member indices into set.units. manifest
 * needs a sum in `sums` for every member file's path, since sums.at throws on a missing one.
 * yamlQuoted and shellQuoted escape each name, version and sum placed into these texts.
 */
#include "importer/content.h"

#include <cstdio>

#include "base/utf8.h"

namespace tolvik::importer {

namespace {

// rfind gives npos when there is no '/', and npos+1 wraps to 0, so the whole path is kept.
// "a/b.deb" gives "b.deb" and "b.deb" stays "b.deb".
std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file for one of tolvik's architectures, or "" when the unit has none.
std::string fileFor(const Unit& unit, std::string_view arch) {
  // The first matching file wins, and an "all" file serves both architectures.
  for (const PackageMeta& meta : unit.files) {
    const std::string its = tolvikArch(unit.family, meta.arch);
    if (its == arch || its == "all") return fileName(meta.path);
  }
  return "";
}

std::string manifest(const Folder& folder, const PackageSet& set, const std::map<std::string, std::string>& sums) {
  // The marker comes first so that a later import can recognise this manifest as its own.
  std::string text = std::string(importMarker) + " 生成的软件包文件夹，重新导入时整体替换，请勿手工修改。\n";
  text += "name: " + yamlQuoted(folder.name) + "\n";
  if (!folder.version.empty()) text += "version: " + yamlQuoted(folder.version) + "\n";
  text += "description: " + yamlQuoted(folder.description) + "\n";
  if (!folder.dependencies.empty()) {
    text += "dependencies:\n";
    for (const std::string& dependency : folder.dependencies) text += "  - " + yamlQuoted(dependency) + "\n";
  }
  // One "SUM  FILE" line per package file, as sha256sum -c reads them.
  std::string checksum;
  for (std::size_t member : folder.members)
    for (const PackageMeta& meta : set.units[member].files)
      checksum += (checksum.empty() ? "" : "\n") + sums.at(meta.path) + "  " + fileName(meta.path);
  if (!checksum.empty()) text += "checksum: " + yamlQuoted(checksum) + "\n";
  return text;
}

constexpr const char* debScriptHead =
    "#!/bin/bash\n"
    "# tolvik import: 用 dpkg 一次安装本文件夹的软件包；已安装同一版本的跳过。\n"
    "# TOLVIK_IMPORT_ROOT 非空时安装到该目录 (dpkg --root)。\n"
    "set -u\n"
    "root=()\n"
    "[ -z \"${TOLVIK_IMPORT_ROOT:-}\" ] || root=(--root=\"$TOLVIK_IMPORT_ROOT\")\n"
    "installed() {\n"
    "  [ \"$(dpkg-query \"${root[@]}\" -W -f='${Status} ${Version}' \"$1\" 2>/dev/null)\" = \"install ok installed $2\" ]\n"
    "}\n";

constexpr const char* rpmScriptHead =
    "#!/bin/bash\n"
    "# tolvik import: 用 rpm 一次安装本文件夹的软件包；已安装同一版本的跳过。\n"
    "# TOLVIK_IMPORT_ROOT 非空时安装到该目录 (rpm --root)。\n"
    "set -u\n"
    "root=()\n"
    "[ -z \"${TOLVIK_IMPORT_ROOT:-}\" ] || root=(--root=\"$TOLVIK_IMPORT_ROOT\")\n"
    "installed() {\n"
    "  rpm \"${root[@]}\" -q --quiet \"$1-${2#*:}\"\n"
    "}\n";

// need NAME VERSION AMD64-FILE ARM64-FILE: queues the file for this machine's
// architecture unless that exact version is installed.
constexpr const char* scriptNeed =
    "files=()\n"
    "need() {\n"
    "  local file=\n"
    "  case \"${TOLVIK_ARCH:-}\" in\n"
    "    amd64) file=$3 ;;\n"
    "    arm64) file=$4 ;;\n"
    "  esac\n"
    "  if [ -z \"$file\" ]; then\n"
    "    echo \"$1 $2 没有适用于架构 ${TOLVIK_ARCH:-} 的安装包\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  if installed \"$1\" \"$2\"; then\n"
    "    echo \"$1 $2 已安装，跳过\"\n"
    "    return\n"
    "  fi\n"
    "  files+=(\"./$file\")\n"
    "}\n";

std::string installScript(const Folder& folder, const PackageSet& set) {
  if (folder.members.empty())
    return "#!/bin/bash\n# tolvik import: " + folder.name + " 由软件包文件夹 " + folder.installedBy +
           " 一并安装，这里只保留它的名字。\nexit 0\n";
  // The first member's family alone picks dpkg or rpm for the whole script.
  const bool deb = set.units[folder.members.front()].family == Family::Deb;
  std::string text = std::string(deb ? debScriptHead : rpmScriptHead) + scriptNeed;
  for (std::size_t member : folder.members) {
    const Unit& unit = set.units[member];
    // An architecture without a file is passed as '' so that need still sees four positional
    // arguments and reports that architecture as unsupported.
    text += "need " + shellQuoted(unit.name) + " " + shellQuoted(unit.version) + " " +
            shellQuoted(fileFor(unit, "amd64")) + " " + shellQuoted(fileFor(unit, "arm64")) + "\n";
  }
  // Nothing queued means every member is already installed. The test then succeeds and the script
  // ends with status 0 without calling the package tool.
  text += std::string("[ \"${#files[@]}\" -eq 0 ] || exec ") + (deb ? "dpkg" : "rpm") + " \"${root[@]}\" " +
          (deb ? "-i" : "-U") + " \"${files[@]}\"\n";
  return text;
}

// Characters YAML does not allow as they are, or reads as line breaks or a
// byte-order mark inside a quoted scalar.
bool needsEscape(char32_t c) {
  // Covers C0 controls, DEL through U+00A0 (C1 and no-break space), U+2028/U+2029, the BOM and
  // U+FFFE/U+FFFF.
  return c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x2028 || c == 0x2029 || c == 0xfeff ||
         (c >= 0xfffe && c <= 0xffff);
}

}  // namespace

std::string yamlQuoted(std::string_view text) {
  std::string out = "\"";
  base::forEachRune(text, [&](const base::Rune& rune, std::size_t) {
    // Each invalid byte sequence is written as U+FFFD, so the output is always valid UTF-8.
    const char32_t c = rune.valid ? rune.value : 0xFFFD;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (needsEscape(c)) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      base::appendRune(out, c);
    }
  });
  return out + "\"";
}

std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

FolderContent folderContent(const Folder& folder, const PackageSet& set,
                            const std::map<std::string, std::string>& sums) {
  FolderContent content{folder.name, {}, {}};
  content.texts["package.yaml"] = manifest(folder, set, sums);
  content.texts["install.sh"] = installScript(folder, set);
  for (std::size_t member : folder.members)
    for (const PackageMeta& meta : set.units[member].files) content.copies[fileName(meta.path)] = meta.path;
  return content;
}

}  // namespace tolvik::importer
