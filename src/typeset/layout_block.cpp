/*
 * Places block boxes down the strip of pages and appends what they draw to the display list.
 * LayoutBlockLevel works out a box's edges and width, then calls LayoutBlockContent, which stacks
 * the children and calls LayoutBlockLevel for each in turn; tables, images and inline content
 * branch off to their own functions. Each call returns a Placed, from which the parent advances
 * its cursor and finds page breaks. Item order in the list matters: decorations are inserted at an
 * index noted before the content, so that they come before it.
 */
#include "typeset/layout.hpp"

#include <algorithm>
#include <optional>

namespace kelvarinth::typeset {

namespace {

// NaN compares unequal even to itself, so testing against kNone with == would never succeed.
bool isNone(double v) { return std::isnan(v); }

std::string markerText(const Box& box) {
  switch (box.style->listStyle) {
    case ListStyle::Disc: return "\u2022";
    case ListStyle::Circle: return "\u25E6";
    case ListStyle::Square: return "\u25AA";
    case ListStyle::Decimal: return std::to_string(box.listOrdinal) + ".";
    default: return {};
  }
}

// The marker hangs outside the content box on the start side, on the first baseline.
void emitMarker(LayoutContext& ctx, const Box& box, double contentX, double contentWidth, const Placed& content) {
  std::string text = markerText(box);
  // Content without a line of text, such as a lone block image, has no baseline to hang a marker
  // on and gets none.
  if (text.empty() || isNone(content.firstBaseline)) return;
  const ShapedText& shaped = ctx.fonts.Shape(text, *box.style);
  double gap = box.style->fontSize * 0.5;
  // With content at 40, a font size of 12 and a marker 5 wide, the left-to-right marker starts at
  // 40 - 6 - 5 = 29.
  double x = box.style->rtl ? contentX + contentWidth + gap : contentX - gap - shaped.width;
  LineMetrics m = ctx.fonts.Metrics(*box.style);
  ctx.list.items.push_back(TextItem{x, content.firstBaseline, content.firstBaseline - m.ascent,
                                    content.firstBaseline + m.descent, text, &shaped, box.style->color});
}

void emitMarks(LayoutContext& ctx, const Box& box, double x, double y, const Placed& p) {
  // Links and bookmarks aim at the first piece of content, since that may have moved to the next
  // page while the box itself began on this one.
  double top = isNone(p.firstTop) ? y : p.firstTop;
  if (!box.anchor.empty()) ctx.list.items.push_back(DestItem{box.anchor, x, top});
  if (ctx.outline && box.node && box.style->bookmarkLevel > 0) {
    std::string text = box.node->TextContent();
    if (!text.empty()) ctx.list.items.push_back(OutlineItem{box.style->bookmarkLevel, text, x, top});
  }
}

Placed layoutBlockImage(LayoutContext& ctx, const Box& box, double x, double y, double width, const PageFlow& flow) {
  const Image& image = ctx.images.Get(box.text);
  Edges e = ResolveEdges(*box.style, width);
  ImageSize size = SizeImage(box, image, width);
  double h = size.height + e.Inner(Top) + e.Inner(Bottom);
  double top = flow.Place(y, h);
  PaintImage(ctx, box, image, e, size, x + e.margin[Left], top);
  // The height includes any distance the image was pushed down. If y is 700, h is 200 and the flow
  // answers 842, the height is 342 and the parent's cursor lands at 1042, below the image.
  return {top - y + h, top, top + h, Placed::kNone};
}

}  // namespace

Edges ResolveEdges(const Style& s, double cw) {
  Edges e;
  for (int i = 0; i < 4; ++i) {
    // Top and bottom resolve against the width as well, as CSS has it: a 10% top margin in a block
    // 400 wide is 40.
    e.margin[i] = s.margin[i].Resolve(cw);
    e.padding[i] = s.padding[i].Resolve(cw);
    e.border[i] = s.border[i].Width();
  }
  return e;
}

void EmitBoxDecoration(DisplayList& list, size_t at, const Style& s, const Rect& box, bool centered) {
  std::vector<Item> items;
  if (s.background.Visible()) items.push_back(FillItem{box, s.background, s.borderRadius});
  bool anyBorder = std::any_of(s.border.begin(), s.border.end(), [](const BorderSide& b) { return b.Width() > 0; });
  if (anyBorder) items.push_back(BorderItem{box, s.border, s.borderRadius, centered});
  // Inserting shifts all items from this index on, so an index noted later than this one goes
  // stale. Children finish before their parent, so a parent inserting at the same index still ends
  // up beneath them.
  list.items.insert(list.items.begin() + static_cast<long>(at), items.begin(), items.end());
}

ImageSize SizeImage(const Box& box, const Image& image, double cw) {
  const Style& s = *box.style;
  // Intrinsic size in CSS pixels, as a browser shows an image without a size.
  double iw = image.width * 0.75, ih = image.height * 0.75;
  std::optional<double> w, h;
  if (!s.width.IsAuto()) w = s.width.Resolve(cw);
  // Only a height in points counts; in any other unit it is treated as not given.
  if (s.height.unit == Length::Unit::Pt) h = s.height.value;
  // The missing side follows the aspect ratio: an 800x400 pixel image is 600x300 points, so a
  // width of 150 gives a height of 75. An image without a size gets 0 instead of a division by
  // zero.
  if (w && !h) h = iw > 0 ? *w * ih / iw : 0;
  if (h && !w) w = ih > 0 ? *h * iw / ih : 0;
  // After the two steps above either both sides are set or neither is, so testing one is enough.
  if (!w) {
    w = iw;
    h = ih;
  }
  return {*w, *h};
}

void PaintImage(LayoutContext& ctx, const Box& box, const Image& image, const Edges& e, ImageSize size, double x,
                double y) {
  const Style& s = *box.style;
  Rect border{x, y, size.width + e.Inner(Left) + e.Inner(Right), size.height + e.Inner(Top) + e.Inner(Bottom)};
  EmitBoxDecoration(ctx.list, ctx.list.items.size(), s, border);
  Rect content{x + e.Inner(Left), y + e.Inner(Top), size.width, size.height};
  const std::string* source = box.node ? box.node->Attribute("data-source") : nullptr;
  const std::string* alt = box.node ? box.node->Attribute("alt") : nullptr;
  std::string name = source && !source->empty() ? *source : image.source;
  // An image that cannot be shown still takes its box, which the painter marks.
  if (!image.Decoded()) {
    ctx.list.items.push_back(
        ImageItem{content, content, s.borderRadius, &image, std::move(name), alt ? *alt : "", box.structure});
    return;
  }
  Rect dest = content;
  if (s.objectFitCover && image.width > 0 && image.height > 0) {
    // The larger ratio fills the content box and the excess hangs over evenly. A 400x200 image in
    // a 100x100 box scales by 0.5 to 200x100 and starts 50 to the left; the content rectangle is
    // passed on unchanged beside it.
    double scale = std::max(content.w / image.width, content.h / image.height);
    dest.w = image.width * scale;
    dest.h = image.height * scale;
    dest.x = content.x + (content.w - dest.w) / 2;
    dest.y = content.y + (content.h - dest.h) / 2;
  }
  // The corner inside the border is tighter than the one outside: a radius of 8 with a border of 3
  // leaves 5.
  double radius = std::max(0.0, s.borderRadius - std::max(e.border[Left], e.border[Top]));
  ctx.list.items.push_back(ImageItem{dest, content, radius, &image, std::move(name), alt ? *alt : "", box.structure});
}

Placed LayoutBlockLevel(LayoutContext& ctx, const Box& box, double x, double y, double cw, const PageFlow& flow) {
  if (box.kind == Box::Kind::Table) return LayoutTable(ctx, box, x, y, cw, flow);
  if (box.kind == Box::Kind::Image) return layoutBlockImage(ctx, box, x, y, cw, flow);
  const Style& s = *box.style;
  Edges e = ResolveEdges(s, cw);
  double available = cw - e.margin[Left] - e.margin[Right] - e.Inner(Left) - e.Inner(Right);
  // A set width is that of the content box, with padding and border added outside it. Edges wider
  // than the container would make the automatic width negative, hence the clamp below.
  double width = s.width.IsAuto() ? available : s.width.Resolve(cw);
  width = std::max(0.0, width);
  double left = x + e.margin[Left];
  if (!s.width.IsAuto() && s.margin[Left].IsAuto() && s.margin[Right].IsAuto()) {
    // A box wider than its container starts at the left edge instead of hanging out on both sides.
    left = x + std::max(0.0, (cw - width - e.Inner(Left) - e.Inner(Right)) / 2);
  } else if (!s.width.IsAuto() && s.rtl) {
    // Over-constrained in a right-to-left flow: the right margin holds, the box sits right.
    left = x + cw - e.margin[Right] - e.Inner(Right) - width - e.Inner(Left);
  }
  // Must be noted before the children are laid out; the background's size is known only after
  // them, yet it belongs under them.
  size_t decorationAt = ctx.list.items.size();
  double contentX = left + e.Inner(Left);
  double contentY = y + e.Inner(Top);
  Placed content = LayoutBlockContent(ctx, box, contentX, contentY, width, flow);
  if (box.node && box.style->display == Display::ListItem) emitMarker(ctx, box, contentX, width, content);
  double contentHeight = content.height;
  // A fixed height replaces the measured one even when the content is taller, while firstTop and
  // lastBottom still describe the content itself.
  if (s.height.unit == Length::Unit::Pt) contentHeight = s.height.value;
  Placed out = content;
  out.height = e.Inner(Top) + contentHeight + e.Inner(Bottom);
  Rect border{left, y, width + e.Inner(Left) + e.Inner(Right), out.height};
  EmitBoxDecoration(ctx.list, decorationAt, s, border);
  emitMarks(ctx, box, left, y, out);
  return out;
}

Placed LayoutBlockContent(LayoutContext& ctx, const Box& box, double x, double y, double width, const PageFlow& flow) {
  if (box.inlineContent) return LayoutInlineContent(ctx, box, x, y, width, flow);
  Placed out;
  // A run of children joined by page-break-after:avoid moves to the next page as a
  // whole when the page would fall between them; it is moved once at most.
  struct ChainStart {
    // Everything the loop changes up to the chain's first child, so that the chain can be laid out
    // again as if for the first time.
    size_t child, listSize;
    double cursor, prevMargin;
    bool first;
    Placed out;
  };
  std::optional<ChainStart> chain;
  bool rewound = false, forceNewPage = false;
  double cursor = y, prevMargin = 0, prevLastBottom = Placed::kNone;
  bool first = true;
  for (size_t i = 0; i < box.children.size(); ++i) {
    const Box& child = *box.children[i];
    bool joined = i > 0 && box.children[i - 1]->style->breakAfter == PageBreak::Avoid;
    // The first child of a chain being retried must not start a new one: that would clear rewound
    // and allow the same rewind again without end.
    if (!joined && !(chain && chain->child == i)) {
      chain = ChainStart{i, ctx.list.items.size(), cursor, prevMargin, first, out};
      rewound = false;
    }
    Edges e = ResolveEdges(*child.style, width);
    // Margins between siblings collapse to the larger: 12 below and 8 above leave 12, not 20. The
    // first child's margin is kept whole inside the parent.
    double top = cursor + (first ? e.margin[Top] : std::max(prevMargin, e.margin[Top]));
    // A break before the first child is ignored here, but a forced one after a rewind applies even
    // to it.
    if ((child.style->breakBefore == PageBreak::Always && !first) || forceNewPage) top = flow.NextPage(top);
    forceNewPage = false;
    Placed p = LayoutBlockLevel(ctx, child, x, top, width, flow);
    // The page can only be judged after the child is laid out, since it may have moved down by
    // itself. The 0.02 keeps a piece that ends exactly on a page boundary on the page above.
    if (joined && !rewound && flow.Enabled() && !isNone(prevLastBottom) && !isNone(p.firstTop) &&
        flow.PageOf(prevLastBottom - 0.02) < flow.PageOf(p.firstTop)) {
      double chainTop = chain->cursor;
      // A chain that already starts at the top of a page would gain nothing from moving to
      // another.
      if (!flow.AtPageTop(chainTop) && chain->child < i) {
        // Drops what the chain has emitted. Its decorations were inserted at or after this index,
        // so earlier items are untouched.
        ctx.list.items.resize(chain->listSize);
        cursor = chain->cursor;
        prevMargin = chain->prevMargin;
        first = chain->first;
        out = chain->out;
        prevLastBottom = Placed::kNone;
        rewound = forceNewPage = true;
        // The loop's increment brings i back to the chain's first child. For child 0 the unsigned
        // value wraps around and returns to 0.
        i = chain->child - 1;
        continue;
      }
    }
    if (isNone(out.firstTop)) out.firstTop = p.firstTop;
    if (isNone(out.firstBaseline)) out.firstBaseline = p.firstBaseline;
    // A child without any unbreakable piece, such as an empty block, leaves the last known bottom
    // standing for the next comparison.
    if (!isNone(p.lastBottom)) {
      out.lastBottom = p.lastBottom;
      prevLastBottom = p.lastBottom;
    }
    cursor = top + p.height;
    prevMargin = e.margin[Bottom];
    first = false;
    if (child.style->breakAfter == PageBreak::Always) {
      // The bottom margin is spent on reaching the break, so it is cleared and does not push down
      // the first box on the new page.
      cursor = flow.NextPage(cursor + prevMargin);
      prevMargin = 0;
    }
  }
  // The last child's bottom margin counts towards the height; it does not collapse through the
  // parent's edge.
  out.height = cursor + prevMargin - y;
  return out;
}

}  // namespace kelvarinth::typeset
