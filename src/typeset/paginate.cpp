/*
 * Cuts one tall strip of laid-out items into pages and replays those pages on a painter. Paginate
 * asks ExtentOf which stretch of the strip an item covers, puts a copy on each page it touches and
 * has Translate shift that copy into page coordinates. Play must get the same document and content
 * height, because it clips sliced copies to the area Paginate positioned them for.
 */
#include "typeset/paginate.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

namespace kelvarinth::typeset {

Extent ExtentOf(const Item& item) {
  return std::visit(
      [](const auto& i) -> Extent {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, FillItem> || std::is_same_v<T, BorderItem>) {
          return {i.rect.y, i.rect.Bottom(), true};
        } else if constexpr (std::is_same_v<T, ImageItem>) {
          // The clip counts, not dest, so hidden parts of an image claim no pages.
          return {i.clip.y, i.clip.Bottom(), true};
        } else if constexpr (std::is_same_v<T, TextItem>) {
          return {i.top, i.bottom, false};
        } else if constexpr (std::is_same_v<T, LinkItem>) {
          return {i.rect.y, i.rect.Bottom(), false};
        } else {
          return {i.y, i.y, false};
        }
      },
      item);
}

void Translate(Item& item, double dx, double dy) {
  std::visit(
      [dx, dy](auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, FillItem> || std::is_same_v<T, BorderItem> || std::is_same_v<T, LinkItem>) {
          i.rect.x += dx;
          i.rect.y += dy;
        } else if constexpr (std::is_same_v<T, ImageItem>) {
          i.dest.x += dx;
          i.dest.y += dy;
          i.clip.x += dx;
          i.clip.y += dy;
        } else if constexpr (std::is_same_v<T, TextItem>) {
          i.x += dx;
          i.baseline += dy;
          // Top and bottom follow the baseline so that ExtentOf stays right for the moved item.
          i.top += dy;
          i.bottom += dy;
        } else {
          i.x += dx;
          i.y += dy;
        }
      },
      item);
}

std::vector<Page> Paginate(const DisplayList& list, const Document& document, double contentHeight) {
  constexpr double kEpsilon = 0.01;
  // A box of absurd height (padding:1e9px) would otherwise become millions of pages, each
  // holding a copy of it, and a position past the int range cannot be converted at all.
  auto pageOf = [contentHeight](double y) {
    const double page = std::floor(y / contentHeight);
    // Tested on the double before the cast, and negated so that NaN, which fails every comparison,
    // is refused too.
    if (!(page < kMaxPages)) throw ConvertError(fmt::format("document longer than {} pages", kMaxPages));
    return page < 0 ? 0 : static_cast<int>(page);
  };
  std::vector<Page> pages(1);
  for (const Item& item : list.items) {
    Extent e = ExtentOf(item);
    // With a content height of 100, a top at 199.995 counts as page 2, and a bottom at 200.005
    // still ends on page 1.
    int first = pageOf(e.top + kEpsilon);
    // A zero-height box at 100 would get first 1 and last 0; max keeps it on page 1.
    int last = e.sliceable ? std::max(first, pageOf(e.bottom - kEpsilon)) : first;
    if (static_cast<int>(pages.size()) <= last) pages.resize(last + 1);
    for (int p = first; p <= last; ++p) {
      Item copy = item;
      // With a content height of 100 and a top margin of 10, y 150 on page 1 becomes 60.
      Translate(copy, document.marginLeft, document.marginTop - p * contentHeight);
      pages[p].push_back({std::move(copy), first != last});
    }
  }
  return pages;
}

void Play(const std::vector<Page>& pages, const Document& document, double contentWidth, double contentHeight,
          Painter& painter) {
  Rect content{document.marginLeft, document.marginTop, contentWidth, contentHeight};
  std::map<const Image*, std::pair<double, double>> drawn;
  for (const auto& page : pages) {
    for (const PageItem& pi : page) {
      if (const auto* i = std::get_if<ImageItem>(&pi.item)) {
        auto& size = drawn[i->image];
        // Width and height grow separately: uses of 40x10 and 20x30 plan 40x30.
        size = {std::max(size.first, i->dest.w), std::max(size.second, i->dest.h)};
      }
    }
  }
  for (const auto& [image, size] : drawn) painter.PlanImage(*image, size.first, size.second);
  for (size_t p = 0; p < pages.size(); ++p) {
    painter.BeginPage(document.pageWidth, document.pageHeight);
    for (const PageItem& pi : pages[p]) {
      // A sliced copy keeps its full height and would otherwise paint into the margins.
      if (pi.clipped) painter.PushClip(content);
      std::visit(
          [&](const auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, FillItem>) painter.Fill(i);
            else if constexpr (std::is_same_v<T, BorderItem>) painter.Border(i);
            else if constexpr (std::is_same_v<T, TextItem>) painter.Text(i);
            else if constexpr (std::is_same_v<T, ImageItem>) painter.DrawImage(i);
            else if constexpr (std::is_same_v<T, LinkItem>) painter.Link(i);
            else if constexpr (std::is_same_v<T, DestItem>) painter.Dest(i);
            else painter.Outline(i, static_cast<int>(p) + 1);
          },
          pi.item);
      if (pi.clipped) painter.PopClip();
    }
    painter.EndPage();
  }
}

}  // namespace kelvarinth::typeset
