#include "typeset/layout.hpp"

#include <algorithm>
#include <map>

#include "typeset/bidi.hpp"

namespace kelvarinth::typeset {

namespace {

// What separates a piece from the one before it. A no-break space is left alone while
// the text fits, but is where an over-long run still breaks; a space under nowrap never is.
// Soft is a break opportunity without a space, as before and after an inline image.
enum class Gap { None, Soft, Breakable, NoBreak, Nowrap };

bool breakableGap(Gap g) { return g == Gap::Breakable || g == Gap::Soft; }

// One unit of inline content: a word, an inline image, or a forced break.
struct Piece {
  enum class Kind { Word, Atom, Break } kind = Kind::Word;
  std::string text;
  const Style* style = nullptr;
  const Box* atom = nullptr;
  Gap gapBefore = Gap::None;
  char32_t gapChar = ' ';  // the separator as written, for the bidi levels
  int level = 0;           // bidi level of the piece
  int gapLevel = 0;        // ... and of the separator before it
  double width = 0;     // content only
  double padStart = 0;  // decoration of inline boxes that open right before it
  double padEnd = 0;    // ... and that close right after it
  std::vector<const Box*> inlines;  // the decorated or linking inline boxes around it
  std::vector<std::string> anchors;  // targeted ids that start at this piece
  std::string actual;  // see TextItem::actual
  std::u16string isolateOpens, isolateCloses;  // see BidiUnit
  int structure = -1;  // see TextItem::structure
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
  char32_t pendingChar = ' ';
  double pendingPad = 0;
  std::vector<std::string> pendingAnchors;
  std::u16string pendingIsolates;
  int structure = -1;  // of the text being collected
  bool inWord = false;

  Piece& startPiece(Piece::Kind kind, const Style* style) {
    Piece p;
    p.kind = kind;
    p.style = style;
    p.gapBefore = pieces.empty() ? Gap::None : pending;
    p.gapChar = pendingChar;
    p.padStart = pendingPad;
    p.inlines = open;
    p.anchors = std::move(pendingAnchors);
    pendingAnchors.clear();
    p.isolateOpens = std::move(pendingIsolates);
    pendingIsolates.clear();
    p.structure = structure;
    pending = Gap::None;
    pendingChar = ' ';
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
        Gap g = style->noWrap ? Gap::Nowrap : cp == 0xA0 ? Gap::NoBreak : Gap::Breakable;
        pending = std::max(pending, g);
        if (cp == 0xA0) pendingChar = cp;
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
        if (inWord && !pieces.empty() && (pieces.back().style != b.style || pieces.back().structure != b.structure)) {
          inWord = false;
        }
        structure = b.structure;
        text(b.text, b.style);
        return;
      case Box::Kind::LineBreak:
        startPiece(Piece::Kind::Break, b.style);
        inWord = false;
        return;
      case Box::Kind::Image: {
        // A line may break before and after an image, as in a browser, so a strip of
        // photos wraps into rows instead of running out of its box.
        if (!b.style->noWrap) pending = std::max(pending, Gap::Soft);
        Piece& p = startPiece(Piece::Kind::Atom, b.style);
        p.atom = &b;
        p.structure = b.structure;
        if (!b.style->noWrap) pending = Gap::Soft;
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
    // An isolate (bdi, an inline with dir) is ordered as one unit in its line, and its
    // own text by the direction it sets.
    const bool isolate = b.kind == Box::Kind::Inline && b.style->bidiIsolate;
    if (isolate) {
      pendingIsolates += b.style->rtl ? u'\u2067' : u'\u2066';
      inWord = false;
    }
    size_t before = pieces.size();
    for (const auto& c : b.children) walk(*c);
    if (isolate) {
      if (pieces.size() > before) pieces.back().isolateCloses += u'\u2069';
      else pendingIsolates.pop_back();
      inWord = false;
    }
    if (deco) {
      open.pop_back();
      if (pieces.size() > before) pieces.back().padEnd += endDecoration(b, rtl);
      inWord = false;
    }
  }
};

double gapWidth(LayoutContext& ctx, const Piece& p) {
  if (p.gapBefore == Gap::None || p.gapBefore == Gap::Soft) return 0;
  return ctx.fonts.Shape(" ", *p.style).width;
}

double outerWidth(const Piece& p) { return p.width + p.padStart + p.padEnd; }

// Cuts words at their directional runs (see bidi.hpp) and gives every piece and every
// separator its bidi level, resolved over the whole paragraph. A run in logical order
// at a right-to-left level is turned into the order it is drawn in.
std::vector<Piece> resolveDirections(std::vector<Piece> pieces, bool baseRtl) {
  std::vector<BidiUnit> units;
  units.reserve(pieces.size());
  for (const Piece& p : pieces) {
    std::string_view text = p.kind == Piece::Kind::Word ? std::string_view(p.text)
                            : p.kind == Piece::Kind::Atom ? std::string_view("\uFFFC")
                                                          : std::string_view("\u2028");
    units.push_back({text, p.gapBefore == Gap::None || p.gapBefore == Gap::Soft ? U'\0' : p.gapChar,
                     p.isolateOpens, p.isolateCloses});
  }
  ParagraphLevels levels = ResolveParagraph(units, baseRtl);
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    p.gapLevel = levels.separatorLevels[i];
    const auto& runs = levels.runs[i];
    if (p.kind != Piece::Kind::Word || runs.empty()) {
      p.level = runs.empty() ? (baseRtl ? 1 : 0) : runs.front().level;
      out.push_back(std::move(p));
      continue;
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      const DirectionalRun& run = runs[k];
      Piece part = p;
      std::string_view text = std::string_view(p.text).substr(run.begin, run.end - run.begin);
      part.text = run.level % 2 == 1 && !run.visual ? RightToLeftDrawn(text) : std::string(text);
      if (run.level % 2 == 1 && !run.visual) {
        std::string actual = Mirrored(part.text);
        if (actual != part.text && actual.size() == part.text.size()) part.actual = std::move(actual);
      }
      part.level = run.level;
      if (k > 0) {
        part.gapBefore = Gap::None;
        part.padStart = 0;
        part.anchors.clear();
      }
      if (k + 1 < runs.size()) part.padEnd = 0;
      out.push_back(std::move(part));
    }
  }
  return out;
}

// Splits a word that is wider than the line where overflow-wrap lets it break, between
// the clusters of one shaping of the whole word (a flag or a letter with its marks stays
// whole), so a word of any length costs linear time. The parts come in reading order: a
// right-to-left word is stored as drawn, so its first part is taken from the end.
std::vector<Piece> splitWord(LayoutContext& ctx, const Piece& word, double width) {
  const ShapedText& shaped = ctx.fonts.Shape(word.text, *word.style);
  std::map<size_t, double> clusters;  // first byte -> advance
  for (const GlyphRun& run : shaped.runs) {
    for (const Glyph& g : run.glyphs) clusters[std::min(g.cluster, word.text.size())] += g.advance;
  }
  clusters.erase(word.text.size());
  if (clusters.empty() || clusters.begin()->first != 0) clusters[0] += 0;
  std::vector<size_t> bounds;
  std::vector<double> advance;
  for (const auto& [at, w] : clusters) {
    bounds.push_back(at);
    advance.push_back(w);
  }
  bounds.push_back(word.text.size());
  const bool fromEnd = word.level % 2 == 1;
  std::vector<Piece> parts;
  size_t lo = 0, hi = advance.size();  // clusters not yet taken
  while (lo < hi) {
    size_t take = 1;
    double w = advance[fromEnd ? hi - 1 : lo];
    while (take < hi - lo) {
      double next = advance[fromEnd ? hi - take - 1 : lo + take];
      if (w + next > width) break;
      w += next;
      ++take;
    }
    size_t a = fromEnd ? hi - take : lo, b = fromEnd ? hi : lo + take;
    Piece p = word;
    p.text = word.text.substr(bounds[a], bounds[b] - bounds[a]);
    if (!word.actual.empty()) p.actual = word.actual.substr(bounds[a], bounds[b] - bounds[a]);
    p.width = w;
    if (!parts.empty()) {
      p.gapBefore = Gap::None;
      p.padStart = 0;
      p.anchors.clear();
      parts.back().padEnd = 0;
    }
    parts.push_back(std::move(p));
    (fromEnd ? hi : lo) = fromEnd ? hi - take : lo + take;
  }
  if (!parts.empty()) parts.back().padEnd = word.padEnd;
  return parts;
}

// Whether a line may break before `p` when what it belongs to cannot fit on a line of
// its own: at a no-break space, or inside a word where overflow-wrap allows it.
bool emergencyBreak(const Piece& p) {
  if (p.kind == Piece::Kind::Break || p.style->noWrap) return false;
  if (p.gapBefore == Gap::NoBreak) return true;
  return p.gapBefore == Gap::None && p.style->BreakAnywhere();
}

// Greedy line filling. A unit is what lies between two breakable spaces (words joined
// by no-break spaces, pieces of one word); it moves to a new line whole, and only a
// unit wider than a whole line is broken inside.
class LineFiller {
 public:
  LineFiller(LayoutContext& ctx, double width) : ctx_(ctx), width_(width) {}

  std::vector<std::vector<Piece>> Fill(std::vector<Piece>& pieces) {
    for (size_t i = 0; i < pieces.size();) {
      if (pieces[i].kind == Piece::Kind::Break) {
        lines_.emplace_back();
        used_ = 0;
        ++i;
        continue;
      }
      size_t j = i + 1;
      double w = outerWidth(pieces[i]);
      for (; j < pieces.size() && pieces[j].kind != Piece::Kind::Break && !breakableGap(pieces[j].gapBefore); ++j) {
        w += gapWidth(ctx_, pieces[j]) + outerWidth(pieces[j]);
      }
      if (!empty() && !fits(gapWidth(ctx_, pieces[i]) + w)) newLine();
      if (!empty() || fits(w)) {
        for (size_t k = i; k < j; ++k) put(std::move(pieces[k]));
      } else {
        breakUnit(pieces, i, j);
      }
      i = j;
    }
    if (lines_.back().empty()) lines_.pop_back();
    return std::move(lines_);
  }

 private:
  bool empty() const { return lines_.back().empty(); }
  bool fits(double w) const { return used_ + w <= width_ + 0.01; }
  double advance(const Piece& p) { return (empty() ? 0 : gapWidth(ctx_, p)) + outerWidth(p); }
  void newLine() {
    lines_.emplace_back();
    used_ = 0;
  }
  void put(Piece p) {
    used_ += advance(p);
    lines_.back().push_back(std::move(p));
  }

  void breakUnit(std::vector<Piece>& pieces, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      Piece& p = pieces[k];
      if (!empty() && !fits(advance(p)) && emergencyBreak(p)) newLine();
      if (empty() && !fits(outerWidth(p)) && p.kind == Piece::Kind::Word && p.style->BreakAnywhere() &&
          !p.style->noWrap) {
        auto parts = splitWord(ctx_, p, std::max(1.0, width_ - p.padStart - p.padEnd));
        for (size_t m = 0; m < parts.size(); ++m) {
          if (m > 0) newLine();
          put(std::move(parts[m]));
        }
        continue;
      }
      put(std::move(p));
    }
  }

  LayoutContext& ctx_;
  double width_;
  double used_ = 0;
  std::vector<std::vector<Piece>> lines_{1};
};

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
  for (const auto& p : pieces) {
    if (p.kind == Piece::Kind::Word) paragraph += p.text + " ";
  }
  // The paragraph runs in the block's direction unless the document asks for it to be
  // found from the text (dir=auto, unicode-bidi: plaintext), as for a free-text note.
  bool baseRtl = bs.bidiPlaintext ? FirstStrongIsRtl(paragraph).value_or(bs.rtl) : bs.rtl;
  pieces = resolveDirections(std::move(pieces), baseRtl);
  // The document pipeline joins the words of a Hebrew phrase with no-break spaces so
  // that its visual-order step keeps every word whole. The words stay in logical order,
  // so those spaces are ordinary break opportunities here: a line takes the phrase's
  // first words and the rest continues below, where a browser breaks the same text.
  for (size_t k = 1; k < pieces.size(); ++k) {
    Piece& p = pieces[k];
    const Piece& before = pieces[k - 1];
    if (p.gapBefore != Gap::NoBreak || p.gapChar != 0xA0 || p.kind != Piece::Kind::Word ||
        before.kind != Piece::Kind::Word || p.text.empty() || before.text.empty()) {
      continue;
    }
    size_t first = 0, last = before.text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(before.text[last]) & 0xC0) == 0x80) --last;
    if (InVisualRun(NextCodePoint(p.text, first)) && InVisualRun(NextCodePoint(before.text, last))) {
      p.gapBefore = Gap::Breakable;
    }
  }
  for (auto& p : pieces) {
    if (p.kind == Piece::Kind::Word) p.width = ctx.fonts.Shape(p.text, *p.style).width;
    else if (p.kind == Piece::Kind::Atom) p.width = measureAtom(ctx, *p.atom, width).Width();
  }
  auto lines = LineFiller(ctx, width).Fill(pieces);

  Placed out;
  double cursor = y;
  VMetrics strut = textMetrics(ctx, bs);
  TextAlign align = physicalAlign(bs);
  for (auto& line : lines) {
    // Separators are reordered with the pieces: a space takes its own level, so it
    // stays between the two pieces it separated in the text.
    struct Slot {
      size_t piece;
      bool separator;
    };
    std::vector<Slot> slots;
    std::vector<int> levels;
    for (size_t k = 0; k < line.size(); ++k) {
      if (k > 0 && line[k].gapBefore != Gap::None && line[k].gapBefore != Gap::Soft) {
        slots.push_back({k, true});
        levels.push_back(line[k].gapLevel);
      }
      slots.push_back({k, false});
      levels.push_back(line[k].level);
    }
    std::vector<int> order = VisualOrder(levels);
    auto slotWidth = [&](const Slot& s) {
      return s.separator ? gapWidth(ctx, line[s.piece]) : outerWidth(line[s.piece]);
    };
    double total = 0;
    for (const Slot& s : slots) total += slotWidth(s);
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
    // Positions are found in visual order; the items are then emitted in the order of the
    // text, which is the order a reader of the PDF's structure reads them in.
    std::vector<double> contentX(line.size(), 0);
    double pen = lineX;
    for (int index : order) {
      const Slot& slot = slots[index];
      if (slot.separator) {
        pen += slotWidth(slot);
        continue;
      }
      const Piece& p = line[slot.piece];
      // In a right-to-left line the opening decoration of an inline box is on the right.
      double leftPad = baseRtl ? p.padEnd : p.padStart;
      double rightPad = baseRtl ? p.padStart : p.padEnd;
      double boxLeft = pen;
      pen += leftPad;
      contentX[slot.piece] = pen;
      pen += p.width;
      for (const Box* b : p.inlines) {
        auto it = std::find_if(spans.begin(), spans.end(), [b](const auto& entry) { return entry.first == b; });
        if (it == spans.end()) spans.push_back({b, {boxLeft, pen + rightPad}});
        else {
          it->second.left = std::min(it->second.left, boxLeft);
          it->second.right = std::max(it->second.right, pen + rightPad);
        }
      }
      pen += rightPad;
    }
    for (size_t k = 0; k < line.size(); ++k) {
      const Piece& p = line[k];
      const double at = contentX[k];
      for (const std::string& anchor : p.anchors) ctx.list.items.push_back(DestItem{anchor, at, top});
      if (p.kind == Piece::Kind::Word) {
        const ShapedText& shaped = ctx.fonts.Shape(p.text, *p.style);
        ctx.list.items.push_back(
            TextItem{at, baseline, top, top + lineHeight, p.text, &shaped, p.style->color, p.actual, p.structure});
      } else if (p.kind == Piece::Kind::Atom) {
        Atom a = measureAtom(ctx, *p.atom, width);
        PaintImage(ctx, *p.atom, *a.image, a.edges, a.size, at + a.edges.margin[Left],
                   baseline - a.Height() + a.edges.margin[Top]);
      }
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
