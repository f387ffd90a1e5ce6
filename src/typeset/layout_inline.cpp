#include "typeset/layout.hpp"

#include <algorithm>

#include "typeset/bidi.hpp"

namespace kelvarinth::typeset {

namespace {

enum class Gap { None, Breakable, NoBreak };

// One unit of inline content: a word, an inline image, or a forced break.
struct Piece {
  enum class Kind { Word, Atom, Break } kind = Kind::Word;
  std::string text;
  const Style* style = nullptr;
  const Box* atom = nullptr;
  Gap gapBefore = Gap::None;
  double width = 0;     // content only
  double padStart = 0;  // decoration of inline boxes that open right before it
  double padEnd = 0;    // ... and that close right after it
  std::vector<const Box*> inlines;  // the decorated or linking inline boxes around it
  std::vector<std::string> anchors;  // targeted ids that start at this piece
};

bool decorated(const Box& b) {
  const Style& s = *b.style;
  return s.background.Visible() || s.border[Left].Width() > 0 || s.border[Top].Width() > 0 ||
         s.padding[Left].value > 0 || s.padding[Right].value > 0 || s.margin[Left].value > 0 ||
         s.margin[Right].value > 0 || !b.linkTarget.empty();
}

double startDecoration(const Box& b, bool rtl) {
  Edges e = ResolveEdges(*b.style, 0);
  int side = rtl ? Right : Left;
  return e.margin[side] + e.border[side] + e.padding[side];
}

double endDecoration(const Box& b, bool rtl) { return startDecoration(b, !rtl); }

struct Collector {
  LayoutContext& ctx;
  bool rtl;
  std::vector<Piece> pieces;
  std::vector<const Box*> open;
  Gap pending = Gap::None;
  double pendingPad = 0;
  std::vector<std::string> pendingAnchors;
  bool inWord = false;

  Piece& startPiece(Piece::Kind kind, const Style* style) {
    Piece p;
    p.kind = kind;
    p.style = style;
    p.gapBefore = pieces.empty() ? Gap::None : pending;
    p.padStart = pendingPad;
    p.inlines = open;
    p.anchors = std::move(pendingAnchors);
    pendingAnchors.clear();
    pending = Gap::None;
    pendingPad = 0;
    pieces.push_back(std::move(p));
    return pieces.back();
  }

  void text(const std::string& t, const Style* style) {
    for (size_t i = 0; i < t.size();) {
      size_t start = i;
      char32_t cp = NextCodePoint(t, i);
      bool space = cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f';
      if (space || cp == 0xA0) {
        inWord = false;
        Gap g = (cp == 0xA0 || style->noWrap) ? Gap::NoBreak : Gap::Breakable;
        if (pending != Gap::NoBreak) pending = g;
        continue;
      }
      if (!inWord || pending != Gap::None) {
        startPiece(Piece::Kind::Word, style);
        inWord = true;
      }
      pieces.back().text.append(t, start, i - start);
    }
  }

  void walk(const Box& b) {
    switch (b.kind) {
      case Box::Kind::Text:
        if (!b.style) return;
        // A text node continues the word of the element before it unless a space
        // separates them; a new style still needs a piece of its own.
        if (inWord && !pieces.empty() && pieces.back().style != b.style) inWord = false;
        text(b.text, b.style);
        return;
      case Box::Kind::LineBreak:
        startPiece(Piece::Kind::Break, b.style);
        inWord = false;
        return;
      case Box::Kind::Image: {
        Piece& p = startPiece(Piece::Kind::Atom, b.style);
        p.atom = &b;
        inWord = false;
        return;
      }
      default:
        break;
    }
    bool deco = decorated(b);
    if (!b.anchor.empty()) pendingAnchors.push_back(b.anchor);
    if (deco) {
      open.push_back(&b);
      pendingPad += startDecoration(b, rtl);
      inWord = false;
    }
    size_t before = pieces.size();
    for (const auto& c : b.children) walk(*c);
    if (deco) {
      open.pop_back();
      if (pieces.size() > before) pieces.back().padEnd += endDecoration(b, rtl);
      inWord = false;
    }
  }
};

double gapWidth(LayoutContext& ctx, const Piece& p) {
  if (p.gapBefore == Gap::None) return 0;
  return ctx.fonts.Shape(" ", *p.style).width;
}

// Splits a word that is wider than the line where overflow-wrap lets it break.
std::vector<Piece> splitWord(LayoutContext& ctx, const Piece& word, double width) {
  std::vector<Piece> parts;
  std::string_view rest = word.text;
  while (!rest.empty()) {
    size_t take = 0, i = 0;
    while (i < rest.size()) {
      size_t next = i;
      NextCodePoint(rest, next);
      if (take > 0 && ctx.fonts.Shape(rest.substr(0, next), *word.style).width > width) break;
      take = i = next;
    }
    Piece p = word;
    p.text = std::string(rest.substr(0, take));
    p.width = ctx.fonts.Shape(p.text, *word.style).width;
    if (!parts.empty()) {
      p.gapBefore = Gap::None;
      p.padStart = 0;
      p.anchors.clear();
      parts.back().padEnd = 0;
    }
    parts.push_back(std::move(p));
    rest.remove_prefix(take);
  }
  if (!parts.empty()) parts.back().padEnd = word.padEnd;
  return parts;
}

std::vector<std::vector<Piece>> breakLines(LayoutContext& ctx, std::vector<Piece> pieces, double width) {
  std::vector<std::vector<Piece>> lines(1);
  double used = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    if (p.kind == Piece::Kind::Break) {
      lines.emplace_back();
      used = 0;
      continue;
    }
    double w = p.width + p.padStart + p.padEnd;
    double gap = lines.back().empty() ? 0 : gapWidth(ctx, p);
    bool fits = used + gap + w <= width + 0.01;
    if (!fits && !lines.back().empty() && p.gapBefore == Gap::Breakable) {
      lines.emplace_back();
      used = 0;
      gap = 0;
    }
    if (lines.back().empty() && w > width + 0.01 && p.kind == Piece::Kind::Word && p.style->BreakAnywhere() &&
        !p.style->noWrap) {
      auto parts = splitWord(ctx, p, std::max(1.0, width - p.padStart - p.padEnd));
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) lines.emplace_back();
        used = parts[k].width + parts[k].padStart + parts[k].padEnd;
        lines.back().push_back(std::move(parts[k]));
      }
      continue;
    }
    used += gap + w;
    lines.back().push_back(std::move(p));
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

struct VMetrics {
  double ascent, descent;
};

VMetrics textMetrics(LayoutContext& ctx, const Style& s) {
  LineMetrics m = ctx.fonts.Metrics(s);
  double halfLeading = (s.LineHeightPt() - (m.ascent + m.descent)) / 2;
  return {m.ascent + halfLeading, m.descent + halfLeading};
}

struct Atom {
  const Image* image;
  Edges edges;
  ImageSize size;
  double Width() const { return size.width + edges.Inner(Left) + edges.Inner(Right) + edges.margin[Left] + edges.margin[Right]; }
  double Height() const { return size.height + edges.Inner(Top) + edges.Inner(Bottom) + edges.margin[Top] + edges.margin[Bottom]; }
};

Atom measureAtom(LayoutContext& ctx, const Box& b, double width) {
  const Image& image = ctx.images.Get(b.text);
  return {&image, ResolveEdges(*b.style, width), SizeImage(b, image, width)};
}

TextAlign physicalAlign(const Style& s) {
  switch (s.textAlign) {
    case TextAlign::Start:
    case TextAlign::Justify: return s.rtl ? TextAlign::Right : TextAlign::Left;
    case TextAlign::End: return s.rtl ? TextAlign::Left : TextAlign::Right;
    default: return s.textAlign;
  }
}

}  // namespace

Placed LayoutInlineContent(LayoutContext& ctx, const Box& block, double x, double y, double width,
                           const PageFlow& flow) {
  const Style& bs = *block.style;
  Collector collector{ctx, bs.rtl};
  for (const auto& c : block.children) collector.walk(*c);
  std::vector<Piece>& pieces = collector.pieces;
  std::string paragraph;
  for (auto& p : pieces) {
    if (p.kind == Piece::Kind::Word) {
      p.width = ctx.fonts.Shape(p.text, *p.style).width;
      paragraph += p.text + " ";
    } else if (p.kind == Piece::Kind::Atom) {
      p.width = measureAtom(ctx, *p.atom, width).Width();
    }
  }
  bool baseRtl = FirstStrongIsRtl(paragraph).value_or(bs.rtl);
  auto lines = breakLines(ctx, std::move(pieces), width);

  Placed out;
  double cursor = y;
  VMetrics strut = textMetrics(ctx, bs);
  TextAlign align = physicalAlign(bs);
  for (auto& line : lines) {
    std::vector<std::string_view> words;
    for (const auto& p : line) words.push_back(p.kind == Piece::Kind::Atom ? std::string_view("\uFFFC") : p.text);
    std::vector<int> order = VisualOrder(WordLevels(words, baseRtl));

    // Gaps sit between words that were neighbours in the text; words brought together
    // by reordering are separated by the wider of their gaps.
    auto gapBetween = [&](int left, int right) {
      if (right == left + 1) return gapWidth(ctx, line[right]);
      if (left == right + 1) return gapWidth(ctx, line[left]);
      return std::max(gapWidth(ctx, line[left]), gapWidth(ctx, line[right]));
    };
    double total = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      const Piece& p = line[order[k]];
      total += p.width + p.padStart + p.padEnd + (k ? gapBetween(order[k - 1], order[k]) : 0);
    }
    double ascent = strut.ascent, descent = strut.descent;
    for (const auto& p : line) {
      if (p.kind == Piece::Kind::Atom) {
        ascent = std::max(ascent, measureAtom(ctx, *p.atom, width).Height());
      } else {
        VMetrics m = textMetrics(ctx, *p.style);
        ascent = std::max(ascent, m.ascent);
        descent = std::max(descent, m.descent);
      }
    }
    double lineHeight = ascent + descent;
    double top = flow.Place(cursor, lineHeight);
    double baseline = top + ascent;
    double lineX = align == TextAlign::Right ? x + width - total
                   : align == TextAlign::Center ? x + (width - total) / 2
                                                : x;
    size_t lineStart = ctx.list.items.size();
    struct Span {
      double left, right;
    };
    std::vector<std::pair<const Box*, Span>> spans;
    double pen = lineX;
    for (size_t k = 0; k < order.size(); ++k) {
      const Piece& p = line[order[k]];
      if (k) pen += gapBetween(order[k - 1], order[k]);
      // In a right-to-left line the opening decoration of an inline box is on the right.
      double leftPad = baseRtl ? p.padEnd : p.padStart;
      double rightPad = baseRtl ? p.padStart : p.padEnd;
      double boxLeft = pen;
      pen += leftPad;
      for (const std::string& anchor : p.anchors) ctx.list.items.push_back(DestItem{anchor, pen, top});
      if (p.kind == Piece::Kind::Word) {
        const ShapedText& shaped = ctx.fonts.Shape(p.text, *p.style);
        ctx.list.items.push_back(TextItem{pen, baseline, top, top + lineHeight, p.text, &shaped, p.style->color});
      } else if (p.kind == Piece::Kind::Atom) {
        Atom a = measureAtom(ctx, *p.atom, width);
        PaintImage(ctx, *p.atom, *a.image, a.edges, a.size, pen + a.edges.margin[Left],
                   baseline - a.Height() + a.edges.margin[Top]);
      }
      pen += p.width;
      for (const Box* b : p.inlines) {
        auto it = std::find_if(spans.begin(), spans.end(), [b](const auto& s) { return s.first == b; });
        if (it == spans.end()) spans.push_back({b, {boxLeft, pen + rightPad}});
        else {
          it->second.left = std::min(it->second.left, boxLeft);
          it->second.right = std::max(it->second.right, pen + rightPad);
        }
      }
      pen += rightPad;
    }
    for (const auto& [b, span] : spans) {
      if (!b->linkTarget.empty()) {
        ctx.list.items.push_back(LinkItem{{span.left, top, span.right - span.left, lineHeight}, b->linkTarget});
      }
      Edges e = ResolveEdges(*b->style, width);
      LineMetrics m = ctx.fonts.Metrics(*b->style);
      Rect r{span.left + e.margin[Left], baseline - m.ascent - e.Inner(Top),
             span.right - span.left - e.margin[Left] - e.margin[Right], m.ascent + m.descent + e.Inner(Top) + e.Inner(Bottom)};
      EmitBoxDecoration(ctx.list, lineStart, *b->style, r);
    }
    if (std::isnan(out.firstTop)) {
      out.firstTop = top;
      out.firstBaseline = baseline;
    }
    out.lastBottom = top + lineHeight;
    cursor = top + lineHeight;
  }
  out.height = cursor - y;
  return out;
}

double MaxContentWidth(LayoutContext& ctx, const Box& box) {
  if (box.kind == Box::Kind::Image) {
    Atom a = measureAtom(ctx, box, 0);
    return a.Width();
  }
  double inner = 0;
  if (box.inlineContent) {
    Collector collector{ctx, box.style->rtl};
    for (const auto& c : box.children) collector.walk(*c);
    double line = 0;
    for (auto& p : collector.pieces) {
      if (p.kind == Piece::Kind::Break) {
        inner = std::max(inner, line);
        line = 0;
        continue;
      }
      double w = p.kind == Piece::Kind::Word ? ctx.fonts.Shape(p.text, *p.style).width : measureAtom(ctx, *p.atom, 0).Width();
      line += w + p.padStart + p.padEnd + (line > 0 ? gapWidth(ctx, p) : 0);
    }
    inner = std::max(inner, line);
  } else {
    for (const auto& c : box.children) inner = std::max(inner, MaxContentWidth(ctx, *c));
  }
  if (!box.style->width.IsAuto() && box.style->width.unit == Length::Unit::Pt) inner = box.style->width.value;
  Edges e = ResolveEdges(*box.style, 0);
  return inner + e.Inner(Left) + e.Inner(Right) + e.margin[Left] + e.margin[Right];
}

}  // namespace kelvarinth::typeset
