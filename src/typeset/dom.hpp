#pragma once
// The engine's own document tree: just enough of the DOM for styling and layout.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarinth::typeset {

struct Style;

struct Node {
  enum class Kind { Element, Text };
  Kind kind = Kind::Element;
  std::string tag;  // lower case; empty for text
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // text nodes only, entities decoded
  std::vector<std::unique_ptr<Node>> children;
  Node* parent = nullptr;
  // 1-based position among the parent's element children, for :nth-child.
  int elementIndex = 0;
  // Set by the cascade; owned by the StyleStore that computed it.
  const Style* style = nullptr;

  bool IsElement() const { return kind == Kind::Element; }
  // The attribute's value, or nullptr when the element has none of that name.
  const std::string* Attribute(std::string_view name) const;
  bool HasClass(std::string_view cls) const;
  // Concatenated text of the subtree, white space collapsed and trimmed.
  std::string TextContent() const;
};

// Parses a complete HTML document with HTML5 rules. Never fails: any input gives a
// tree with html, head and body.
std::unique_ptr<Node> ParseHTML(std::string_view html);

// The first element of the given tag in document order, or nullptr.
const Node* FindElement(const Node& root, std::string_view tag);

}  // namespace kelvarinth::typeset
