/*
 * Parses HTML with Gumbo, copies the result into owned HtmlNode values and writes such a tree back
 * out as HTML. The convert functions recurse over Gumbo's nodes and copy names, attributes and
 * text, because the parser's output is freed when ParseHTMLDocument returns. A caller can then
 * look up an element by id and edit the tree in place. Serialising recurses in the same way and
 * passes each node its parent, since text is escaped or left raw depending on the element around
 * it.
 */
#include "pdf/html_tree.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kelvarinth::pdf {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Gumbo's names for known tags are lower case, so in SVG a second lookup restores the camel case:
// foreignobject becomes foreignObject. A null from that lookup means there is no special spelling.
std::string elementName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    std::string name = gumbo_normalized_tagname(element.tag);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
      GumboStringPiece piece{name.data(), name.size()};
      if (const char* svg = gumbo_normalize_svg_tagname(&piece)) name = svg;
    }
    return name;
  }
  // Unknown tags keep their spelling only in the source text.
  GumboStringPiece piece = element.original_tag;
  // The empty name tells serializeInto to write the children without any tags around them.
  if (piece.data == nullptr || piece.length == 0) return "";
  gumbo_tag_from_original_text(&piece);
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  return lower(std::string_view(piece.data, piece.length));
}

// Gumbo splits a foreign attribute into namespace and local name, so the prefix is put back here:
// xlink:href arrives as href. A plain xmlns must not turn into xmlns:xmlns.
std::string attributeName(const GumboAttribute& attribute) {
  const std::string name = attribute.name;
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML: return "xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == "xmlns" ? name : "xmlns:" + name;
    default: return name;
  }
}

HtmlNode convert(const GumboNode* node);

void convertChildren(const GumboVector& children, HtmlNode& into) {
  into.children.reserve(children.length);
  for (unsigned i = 0; i < children.length; ++i) into.children.push_back(convert(static_cast<const GumboNode*>(children.data[i])));
}

HtmlNode convert(const GumboNode* node) {
  HtmlNode out;
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT: {
      out.kind = HtmlNode::Kind::Document;
      const GumboDocument& document = node->v.document;
      // Gumbo keeps the doctype as fields of the document, not as a child, so a node is made for
      // it ahead of the children.
      if (document.has_doctype) {
        HtmlNode doctype;
        doctype.kind = HtmlNode::Kind::Doctype;
        doctype.name = document.name;
        out.children.push_back(std::move(doctype));
      }
      convertChildren(document.children, out);
      break;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node->v.element;
      out.kind = HtmlNode::Kind::Element;
      out.name = elementName(element);
      out.html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out.attributes.emplace_back(attributeName(*attribute), attribute->value);
      }
      convertChildren(element.children, out);
      break;
    }
    case GUMBO_NODE_COMMENT:
      out.kind = HtmlNode::Kind::Comment;
      out.data = node->v.text.text;
      break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      out.kind = HtmlNode::Kind::Text;
      out.data = node->v.text.text;
      break;
  }
  return out;
}

// Void elements are written without an end tag. The namespace test matters because an SVG or
// MathML element that happens to share one of these names still needs its end tag.
bool isVoid(const HtmlNode& element) {
  static constexpr std::array<std::string_view, 17> kVoid = {
      "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
      "img", "input", "keygen", "link", "meta", "param", "source", "track"};
  return element.html && (element.name == "wbr" || std::ranges::find(kVoid, element.name) != kVoid.end());
}

// Children of these are written as they are: their text is not parsed for references.
bool holdsRawText(const HtmlNode& element) {
  static constexpr std::array<std::string_view, 8> kRaw = {"style", "script", "xmp", "iframe",
                                                            "noembed", "noframes", "plaintext", "noscript"};
  return element.html && std::ranges::find(kRaw, element.name) != kRaw.end();
}

// Quotes need escaping just in attribute values, which serializeInto wraps in double quotes. A
// no-break space is the two bytes C2 A0 in UTF-8, so both are matched and the second is skipped; a
// lone C2 at the end is copied through.
void escapeInto(std::string& out, std::string_view text, bool attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"' && attribute) out += "&quot;";
    else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else out += c;
  }
}

void serializeInto(std::string& out, const HtmlNode& node, const HtmlNode* parent) {
  switch (node.kind) {
    case HtmlNode::Kind::Document:
      for (const auto& child : node.children) serializeInto(out, child, &node);
      return;
    case HtmlNode::Kind::Doctype:
      out += "<!DOCTYPE " + node.name + ">";
      return;
    case HtmlNode::Kind::Comment:
      out += "<!--" + node.data + "-->";
      return;
    case HtmlNode::Kind::Text:
      // A text node serialised on its own has no parent here, so it is escaped even if it came
      // from a script.
      if (parent != nullptr && holdsRawText(*parent)) out += node.data;
      else escapeInto(out, node.data, false);
      return;
    case HtmlNode::Kind::Element:
      break;
  }
  if (node.name.empty()) {
    for (const auto& child : node.children) serializeInto(out, child, &node);
    return;
  }
  out += '<';
  out += node.name;
  for (const auto& [name, value] : node.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    escapeInto(out, value, true);
    out += '"';
  }
  out += '>';
  if (isVoid(node)) return;
  // The parser drops one line feed right after these start tags; put it back so a
  // leading line break of the content survives a second parse.
  if (node.html && (node.name == "pre" || node.name == "textarea" || node.name == "listing") &&
      !node.children.empty() && node.children.front().kind == HtmlNode::Kind::Text &&
      node.children.front().data.starts_with('\n')) {
    out += '\n';
  }
  for (const auto& child : node.children) serializeInto(out, child, &node);
  out += "</";
  out += node.name;
  out += '>';
}

}  // namespace

std::optional<HtmlNode> ParseHTMLDocument(std::string_view html) {
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  if (!output || output->document == nullptr) return std::nullopt;
  // The copy is finished before output is destroyed. The html buffer must live until then too,
  // because original_tag points into it.
  return convert(output->document);
}

// Depth-first, a node before its children, so the first of several equal ids wins. The pointer
// refers into the caller's tree, and changing a children vector that holds the element or one of
// its ancestors can leave it dangling. Null when nothing matches.
HtmlNode* FindElementByID(HtmlNode& root, std::string_view id) {
  if (root.kind == HtmlNode::Kind::Element) {
    for (const auto& [name, value] : root.attributes) {
      if (name == "id" && value == id) return &root;
    }
  }
  for (auto& child : root.children) {
    if (HtmlNode* found = FindElementByID(child, id)) return found;
  }
  return nullptr;
}

std::string SerializeHTML(const HtmlNode& node) {
  std::string out;
  serializeInto(out, node, nullptr);
  return out;
}

}  // namespace kelvarinth::pdf
