#pragma once
// The box tree: what layout walks. Built from the styled DOM; display:none makes no
// box, inline content beside blocks is wrapped in anonymous blocks.
#include <memory>
#include <string>
#include <vector>

#include "typeset/cascade.hpp"
#include "typeset/dom.hpp"

namespace kelvarinth::typeset {

struct Box {
  enum class Kind { Block, Inline, Text, Image, LineBreak, Table, RowGroup, Row, Cell, Column };
  Kind kind = Kind::Block;
  const Style* style = nullptr;
  const Node* node = nullptr;  // nullptr for anonymous boxes
  std::string text;            // Text: the raw text; Image: the src
  std::vector<std::unique_ptr<Box>> children;
  bool inlineContent = false;  // a block container whose children are all inline-level
  bool headerGroup = false;    // a row group that repeats on every page of its table
  int listOrdinal = 0;         // list items: position among the list's items
  std::string linkTarget;      // inline <a href="#x">: "x"
  std::string anchor;          // the id when some link points at this box
  int structure = 0;           // its node in the document's logical structure (structure.hpp)

  bool IsInlineLevel() const {
    return kind == Kind::Inline || kind == Kind::Text || kind == Kind::LineBreak ||
           (kind == Kind::Image && style->display != Display::Block);
  }
};

// `targets` are the ids that internal links point at; those boxes get an anchor.
std::unique_ptr<Box> BuildBoxTree(const Node& document, const std::vector<std::string>& targets, StyleStore& store);

// The "#id" targets of every <a href> in the document, without the "#".
std::vector<std::string> LinkTargets(const Node& document);

}  // namespace kelvarinth::typeset
