#include "pdf/visual_html.hpp"

#include <unicode/utf8.h>

#include <optional>

#include "pdf/unicode_text.hpp"
#include "pdf/visual_order.hpp"

namespace kelvarinth::pdf {

namespace {

constexpr std::string_view kRootID = "__pdf_root__";

// Skips ASCII without decoding: documents carry long base64 images in attributes.
bool containsRTLBase(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    if (isRTLBase(static_cast<char32_t>(c))) return true;
  }
  return false;
}

template <typename TextMap>
void walkText(HtmlNode& node, TextMap map) {
  if (node.kind == HtmlNode::Kind::Text) {
    node.data = map(node.data);
    return;
  }
  if (node.kind == HtmlNode::Kind::Element) {
    const std::string tag = LowerText(node.name);
    if (tag == "style" || tag == "script") return;
  }
  for (auto& child : node.children) walkText(child, map);
}

// Parses the fragment inside a marked wrapper, rewrites its text and writes the wrapper's
// children back; nullopt when any step fails. What the parser moves outside the wrapper
// (text after a stray closing tag) is not part of the fragment any more and is dropped.
template <typename Walk>
std::optional<std::string> rewriteFragment(std::string_view html, Walk walk) {
  std::string wrapped = "<div id='__pdf_root__'>";
  wrapped.append(html);
  wrapped += "</div>";
  std::optional<HtmlNode> document = ParseHTMLDocument(wrapped);
  if (!document) return std::nullopt;
  HtmlNode* root = FindElementByID(*document, kRootID);
  if (root == nullptr) return std::nullopt;
  walk(*root);
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  for (const auto& child : root->children) out += SerializeHTML(child);
  return out;
}

}  // namespace

void walkReverseRTL(HtmlNode& node) { walkText(node, ReverseRTLGlyphs); }

void walkStripNiqqud(HtmlNode& node) { walkText(node, StripNiqqud); }

std::string ApplyVisualRTLToHTML(std::string_view html) {
  if (html.empty()) return std::string(html);
  if (!containsRTLBase(html)) return std::string(html);
  return rewriteFragment(html, walkReverseRTL).value_or(std::string(html));
}

std::string ApplyStripNiqqudToHTML(std::string_view html) {
  if (html.empty()) return std::string(html);
  if (auto out = rewriteFragment(html, walkStripNiqqud)) return *std::move(out);
  return StripNiqqud(html);
}

}  // namespace kelvarinth::pdf
