#pragma once
// Layout: the box tree → positioned items on the strip of pages. All lengths in points.
#include <cmath>
#include <limits>

#include "typeset/boxes.hpp"
#include "typeset/display_list.hpp"
#include "typeset/fonts.hpp"
#include "typeset/images.hpp"
#include "typeset/page_flow.hpp"

namespace kelvarinth::typeset {

struct LayoutContext {
  FontSet& fonts;
  ImageCache& images;
  DisplayList& list;
  bool outline = false;
};

// What a laid-out box tells its parent.
struct Placed {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double height = 0;           // border box
  double firstTop = kNone;     // top of the first unbreakable piece (line, row, image)
  double lastBottom = kNone;   // bottom of the last one
  double firstBaseline = kNone;
};

// The box's margin, border and padding on each side, resolved against the width
// of its containing block.
struct Edges {
  std::array<double, 4> margin{}, border{}, padding{};
  double Inner(int side) const { return border[side] + padding[side]; }
};
Edges ResolveEdges(const Style& s, double containingWidth);

// A block-level box (block, list item, table, block image) whose border box starts at
// (x, y) with `width` the width of its containing block.
Placed LayoutBlockLevel(LayoutContext& ctx, const Box& box, double x, double y, double width, const PageFlow& flow);
// The content of a block container (its children), laid into a content box.
Placed LayoutBlockContent(LayoutContext& ctx, const Box& box, double x, double y, double width, const PageFlow& flow);
Placed LayoutInlineContent(LayoutContext& ctx, const Box& block, double x, double y, double width, const PageFlow& flow);
Placed LayoutTable(LayoutContext& ctx, const Box& table, double x, double y, double width, const PageFlow& flow);

// The width a box would take with no line broken (for sizing auto table columns).
double MaxContentWidth(LayoutContext& ctx, const Box& box);

// Size of an image's content box, from CSS width/height and its intrinsic size.
struct ImageSize {
  double width, height;
};
ImageSize SizeImage(const Box& box, const Image& image, double containingWidth);
// Emits the image (border box at x, y) and returns its margin-box height.
void PaintImage(LayoutContext& ctx, const Box& box, const Image& image, const Edges& e, ImageSize size, double x, double y);

// Background and border of a box's border-box rectangle.
void EmitBoxDecoration(DisplayList& list, size_t at, const Style& s, const Rect& borderBox, bool centered = false);

}  // namespace kelvarinth::typeset
