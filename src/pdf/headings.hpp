#pragma once
// Headings prepared for the builder's outline and for a table of contents: each heading
// with text gets a CSS bookmark-level, the selected ones an id the contents link to.
// Works on the HTML text; only a heading's plain text is found by parsing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/options.hpp"

namespace kelvarinth::pdf {

struct tocEntry {
  int Level = 0;
  std::string Text;
  std::string ID;

  bool operator==(const tocEntry&) const = default;
};

std::string decorateHeadings(std::string_view body, const Options& options);

// The contents block followed by the body; the body alone when no heading qualifies.
std::string prependTOCHTML(std::string_view body, const Options& options);

std::vector<tocEntry> collectTOCEntries(std::string_view body, const std::vector<int>& levels);

// Byte position in `text` of the "</hN>" that closes an already opened "<hN", skipping
// nested headings of the same level; -1 when it is never closed.
std::ptrdiff_t indexCloseHeading(std::string_view text, int level);

std::string plainHeadingText(std::string_view innerHTML);
std::string stripTagsFallback(std::string_view html);

// The value of attribute `name` in a tag's attribute text; empty when absent.
std::string attrValue(std::string_view attributes, std::string_view name);
std::string ensureIDAttr(std::string_view attributes, std::string_view id);
// Appends the declarations to the style attribute, keeping its quotes, or adds one.
std::string mergeStyleAttr(std::string_view attributes, std::string_view declarations);

}  // namespace kelvarinth::pdf
