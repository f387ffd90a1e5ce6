#pragma once
// A small owned copy of an HTML5 parse tree, so the pipeline can rewrite text nodes and
// write the tree back out as HTML.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarinth::pdf {

struct HtmlNode {
  enum class Kind { Document, Doctype, Element, Text, Comment };

  Kind kind = Kind::Element;
  // Element tag name (lower case for HTML, SVG's camel case kept) or the doctype name.
  std::string name;
  bool html = true;  // in the HTML namespace (void elements exist only there)
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string data;  // text or comment content, references already decoded
  std::vector<HtmlNode> children;
};

// Parses a whole document with the HTML5 rules (html, head and body are implied when
// missing). nullopt when the parser gives up.
std::optional<HtmlNode> ParseHTMLDocument(std::string_view html);

// The first element in document order whose id is exactly `id`.
HtmlNode* FindElementByID(HtmlNode& root, std::string_view id);

// The node's outer HTML by the HTML5 serialisation rules, so that parsing it again gives
// the same tree.
std::string SerializeHTML(const HtmlNode& node);

}  // namespace kelvarinth::pdf
