#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "registry/package.h"

namespace tolvik::registry {

// A place in a manifest's text, counted from 1 in lines and characters; 0 when
// a failure has no place (the size limit).
struct Mark {
  int line = 0;
  int column = 0;
  bool known() const { return line > 0; }
};

// Why a manifest could not be decoded, and where. `what` names the failure
// ("YAML 语法错误", "tags 应为列表"), `detail` is the YAML reader's own
// problem text when it has one.
struct ManifestError {
  std::string what;
  std::string detail;
  Mark mark;

  // What, detail and place without the place: "YAML 语法错误: PROBLEM".
  std::string reason() const;
  // The same with the place after `what`: "YAML 语法错误 (第 3 行第 14 列): PROBLEM",
  // "重复的键 version (第 2 行第 1 列)".
  std::string message() const;
};

// Where the parts of a decoded manifest stand: every top-level key written as
// a scalar (known or not) in written order, every env_vars variable, each
// item of Dependencies, and every decoded text that holds a NUL byte (named
// by its key, "env_vars.NAME" for a variable's name or value).
struct ManifestMarks {
  std::vector<std::pair<std::string, Mark>> keys;
  std::vector<std::pair<std::string, Mark>> envVars;
  std::vector<Mark> dependencies;
  std::vector<std::pair<std::string, Mark>> withNUL;
};

// The keys a manifest can set, in record order ("name" to "checksum").
std::vector<std::string_view> manifestKeys();

struct DecodedManifest {
  Package package;
  ManifestMarks marks;
};

// What loading a folder found out beyond the package, for a caller that looks
// closer (check): the manifest read, where its parts stand, and why decoding
// refused it.
struct ManifestDetail {
  std::string_view file;  // empty when neither manifest could be read
  ManifestMarks marks;
  std::optional<ManifestError> decodeError;
};

// Decodes the bytes of a manifest into the fields a manifest can set (Name to
// Checksum); the other fields stay empty. Fails on a YAML syntax error (text
// after the first document's value, up to an explicit document marker,
// included), a top level that is not a mapping, a repeated key, or a value of
// the wrong shape; also on a text over 1 MiB or collections nested over 64
// levels deep, which would cost minutes and gigabytes.
std::expected<DecodedManifest, ManifestError> decodeManifestMarked(std::string_view bytes);

// decodeManifestMarked without the marks; the error carries ManifestError's message.
base::Expected<Package> decodeManifest(std::string_view bytes);

// Manifests beyond this size are refused; reading more than one byte past it
// is never needed.
inline constexpr std::size_t maxManifestBytes = std::size_t(1) << 20;

}  // namespace tolvik::registry
