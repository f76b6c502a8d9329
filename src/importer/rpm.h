#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "importer/meta.h"

namespace tolvik::importer {

// Reads an .rpm's lead, skips its signature header and takes the package's
// metadata from the main header.
base::Expected<PackageMeta> readRpm(const std::string& path);

// One header structure (magic, index, data store) as the file lays it out,
// with the tags it holds; every offset and count is checked against the store.
struct RpmHeader {
  struct Entry {
    std::uint32_t type = 0, offset = 0, count = 0;
  };
  std::map<std::uint32_t, Entry> entries;
  std::string store;

  std::vector<std::string> strings(std::uint32_t tag) const;    // STRING, STRING_ARRAY, I18NSTRING
  std::vector<std::uint32_t> numbers(std::uint32_t tag) const;  // INT32
};

// Parses the header that starts at `bytes`; `used` gets its length.
base::Expected<RpmHeader> parseRpmHeader(std::string_view bytes, std::size_t& used);

// The metadata of a parsed main header.
base::Expected<PackageMeta> rpmMeta(const RpmHeader& header);

}  // namespace tolvik::importer
