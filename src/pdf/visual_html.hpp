#pragma once
// The visual-order rewrite applied to the text of an HTML fragment; markup, attribute
// values, comments, style and script pass through.
#include <string>
#include <string_view>

#include "pdf/html_tree.hpp"

namespace kelvarinth::pdf {

// ReverseRTLGlyphs on every text node. A fragment without any right-to-left letter comes
// back untouched (marks included); so does one that cannot be parsed.
std::string ApplyVisualRTLToHTML(std::string_view html);

// StripNiqqud on every text node; when the fragment cannot be parsed, on the whole text.
std::string ApplyStripNiqqudToHTML(std::string_view html);

void walkReverseRTL(HtmlNode& node);
void walkStripNiqqud(HtmlNode& node);

}  // namespace kelvarinth::pdf
