#pragma once
// Cuts the strip of pages into pages and plays them through a Painter.
#include <vector>

#include "typeset/display_list.hpp"
#include "typeset/painter.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

struct PageItem {
  Item item;          // in page coordinates (margins included)
  bool clipped;       // crosses a page edge: drawn clipped to the content box
};
using Page = std::vector<PageItem>;

// Most pages a document may have; a longer one is refused with ConvertError.
inline constexpr int kMaxPages = 5000;

// Items that cross a page edge are repeated on every page they touch; lines, links
// and marks go to the page where they start. Throws ConvertError past kMaxPages.
std::vector<Page> Paginate(const DisplayList& list, const Document& document, double contentHeight);

void Play(const std::vector<Page>& pages, const Document& document, double contentWidth, double contentHeight,
          Painter& painter);

}  // namespace kelvarinth::typeset
