#pragma once
// Computed style of one element: lengths in points, percentages kept for layout.
#include <array>
#include <string>
#include <vector>

namespace kelvarinth::typeset {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1; a == 0 is transparent
  bool Visible() const { return a > 0; }
  bool operator==(const Color&) const = default;
};

struct Length {
  enum class Unit { Pt, Percent, Auto };
  double value = 0;
  Unit unit = Unit::Pt;
  static Length Pt(double v) { return {v, Unit::Pt}; }
  static Length Auto() { return {0, Unit::Auto}; }
  bool IsAuto() const { return unit == Unit::Auto; }
  // Points, with percentages of `base`; auto resolves to `autoValue`.
  double Resolve(double base, double autoValue = 0) const {
    if (unit == Unit::Pt) return value;
    if (unit == Unit::Percent) return value * base / 100.0;
    return autoValue;
  }
};

enum class Display {
  None, Inline, Block, InlineBlock, ListItem, Table, RowGroup, HeaderGroup, FooterGroup,
  Row, Cell, Column, ColumnGroup, Caption
};
enum class TextAlign { Start, End, Left, Right, Center, Justify };
enum class VerticalAlign { Top, Middle, Bottom, Baseline };
enum class ListStyle { None, Disc, Circle, Square, Decimal };
enum class PageBreak { Auto, Always, Avoid };

struct BorderSide {
  double width = 0;
  bool visible = false;  // style other than none/hidden
  Color color;
  double Width() const { return visible ? width : 0; }
};

// Sides are indexed top, right, bottom, left.
enum Side { Top = 0, Right = 1, Bottom = 2, Left = 3 };

struct Style {
  Display display = Display::Inline;
  // Inherited.
  std::vector<std::string> fontFamily{"sans-serif"};
  double fontSize = 12;  // pt (16px)
  int fontWeight = 400;
  bool italic = false;
  bool lineHeightIsFactor = true;
  double lineHeight = 1.2;  // a factor of fontSize, or points
  Color color{0, 0, 0, 1};
  bool rtl = false;
  TextAlign textAlign = TextAlign::Start;
  bool noWrap = false;
  bool overflowWrapAnywhere = false;  // overflow-wrap anywhere / break-word
  bool wordBreakAll = false;          // word-break break-all / break-word
  ListStyle listStyle = ListStyle::Disc;
  bool collapseBorders = false;
  // Not inherited.
  bool bidiPlaintext = false;  // unicode-bidi: plaintext: each paragraph's direction by its first strong letter
  bool bidiIsolate = false;    // unicode-bidi: isolate (bdi, dir): an inline box is ordered as one neutral unit
  Color background;
  std::array<Length, 4> margin{};
  std::array<Length, 4> padding{};
  std::array<BorderSide, 4> border{};
  double borderRadius = 0;
  Length width = Length::Auto();
  Length height = Length::Auto();
  bool tableFixed = false;
  VerticalAlign verticalAlign = VerticalAlign::Baseline;
  PageBreak breakBefore = PageBreak::Auto;
  PageBreak breakAfter = PageBreak::Auto;
  bool objectFitCover = false;
  int bookmarkLevel = 0;  // 0: none
  int colSpan = 1;        // from the colspan attribute of cells and the span of cols

  double LineHeightPt() const { return lineHeightIsFactor ? lineHeight * fontSize : lineHeight; }
  bool BreakAnywhere() const { return overflowWrapAnywhere || wordBreakAll; }
  bool Bold() const { return fontWeight >= 600; }
};

}  // namespace kelvarinth::typeset
