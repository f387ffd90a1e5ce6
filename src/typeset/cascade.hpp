#pragma once
// The cascade: user-agent sheet, author sheets, style attributes and presentational
// attributes, ordered by origin, importance, specificity and order; then inheritance
// and computed values.
#include <deque>
#include <vector>

#include "typeset/css_parser.hpp"
#include "typeset/dom.hpp"
#include "typeset/style.hpp"

namespace kelvarinth::typeset {

class StyleStore {
 public:
  Style& Add(const Style& s) { return styles_.emplace_back(s); }

 private:
  std::deque<Style> styles_;  // stable addresses
};

const StyleSheet& UserAgentSheet();

// The author sheets are the document's <style> elements, in order.
std::vector<StyleSheet> CollectStyleSheets(const Node& document);

// Sets Node::style on every element of the tree (text nodes take their parent's).
void ComputeStyles(Node& document, const std::vector<StyleSheet>& authorSheets, StyleStore& store);

// The style an anonymous box inherits from `parent`.
Style AnonymousStyle(const Style& parent, Display display);

}  // namespace kelvarinth::typeset
