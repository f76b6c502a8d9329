#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/manifest.h"

// The part of a manifest's first document that decoding looks at, as the two
// readers of a manifest's text (registry/plain_outline.h, libyaml's events in
// registry/manifest.cpp) give it to the decoder.
namespace tolvik::registry {

enum class Kind { scalar, sequence, mapping };

// A value as the decoder sees it: a scalar and its text, or a collection and,
// when they were kept, its entries (items, or keys and values in turn).
struct Node {
  Kind kind = Kind::scalar;
  Mark mark;
  std::size_t textAt = 0;
  std::size_t textSize = 0;
  bool plain = false;
  int entries = -1;  // index in Outline::collections; -1 when not kept
};

// The top-level value, the entries of the collections at most two levels
// deep and those of anchored collections, and the texts of the scalars among
// them.
struct Outline {
  std::optional<Node> root;  // none for a text without a document
  std::vector<std::vector<Node>> collections;
  std::string texts;  // the kept scalars' texts, one after the other

  std::string_view text(const Node& node) const { return std::string_view(texts).substr(node.textAt, node.textSize); }
  const std::vector<Node>& entriesOf(const Node& node) const {
    static const std::vector<Node> none;
    return node.entries < 0 ? none : collections[static_cast<std::size_t>(node.entries)];
  }
};

}  // namespace tolvik::registry
