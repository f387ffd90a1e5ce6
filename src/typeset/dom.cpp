/*
 * Builds the engine's own tree from Gumbo's parse of an HTML text and answers simple questions
 * about it. ParseHTML has convertChildren and convert call each other down the Gumbo tree, copying
 * names, attributes and text into Nodes, and then frees Gumbo's output. The result hangs under a
 * "#document" node, which owns its children as every Node does.
 */
#include "typeset/dom.hpp"

#include <gumbo.h>

namespace kelvarinth::typeset {

namespace {

std::string tagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // Unknown tags keep their written name so that type selectors still match them.
  GumboStringPiece piece = e.original_tag;
  // The piece spans the written tag with its attributes; this call narrows it to the name, so
  // "<Foo-Bar x=1>" ends up as "foo-bar".
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void convertChildren(const GumboVector& children, Node& into);

std::unique_ptr<Node> convert(const GumboNode& g) {
  auto node = std::make_unique<Node>();
  switch (g.type) {
    case GUMBO_NODE_ELEMENT:
    // The content of a template element becomes ordinary children here.
    case GUMBO_NODE_TEMPLATE: {
      node->kind = Node::Kind::Element;
      node->tag = tagName(g.v.element);
      const GumboVector& attrs = g.v.element.attributes;
      for (unsigned i = 0; i < attrs.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        node->attributes.emplace_back(a->name, a->value);
      }
      convertChildren(g.v.element.children, *node);
      return node;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      node->kind = Node::Kind::Text;
      node->text = g.v.text.text;
      return node;
    default:
      return nullptr;  // comments and the document node itself
  }
}

void convertChildren(const GumboVector& children, Node& into) {
  int index = 0;
  for (unsigned i = 0; i < children.length; ++i) {
    auto child = convert(*static_cast<const GumboNode*>(children.data[i]));
    if (!child) continue;
    // The raw pointer stays valid because nodes live on the heap and do not move when the vector
    // of their owners grows.
    child->parent = &into;
    // Text between elements is not counted and keeps index 0, so in "<b></b>text<i></i>" the i
    // element has index 2.
    if (child->IsElement()) child->elementIndex = ++index;
    into.children.push_back(std::move(child));
  }
}

void appendText(const Node& n, std::string& out) {
  if (!n.IsElement()) {
    out += n.text;
    return;
  }
  for (const auto& c : n.children) appendText(*c, out);
}

}  // namespace

const std::string* Node::Attribute(std::string_view name) const {
  for (const auto& [k, v] : attributes) {
    if (k == name) return &v;
  }
  return nullptr;
}

bool Node::HasClass(std::string_view cls) const {
  const std::string* value = Attribute("class");
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t\n\r\f");
    // Whole words are compared, case included: "note wide" has the class "wide" but not "wid". For
    // the last word end is npos, and substr then takes all that is left.
    if (rest.substr(0, end) == cls) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return false;
}

std::string Node::TextContent() const {
  std::string raw;
  appendText(*this, raw);
  std::string out;
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A space is only noted here and written before the next visible character, which drops it
      // at both ends: "  a \n b " gives "a b". The subtree is joined first, so white space across
      // node borders collapses too.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::unique_ptr<Node> ParseHTML(std::string_view html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  auto root = std::make_unique<Node>();
  root->tag = "#document";
  if (output->document->type == GUMBO_NODE_DOCUMENT) {
    convertChildren(output->document->v.document.children, *root);
  }
  // The Nodes hold copies of Gumbo's strings, so its tree can go once the conversion is done.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return root;
}

// Depth first, a node before its children; the root itself can be the answer.
const Node* FindElement(const Node& root, std::string_view tag) {
  if (root.IsElement() && root.tag == tag) return &root;
  for (const auto& c : root.children) {
    if (const Node* found = FindElement(*c, tag)) return found;
  }
  return nullptr;
}

}  // namespace kelvarinth::typeset
