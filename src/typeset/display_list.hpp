#pragma once
// What layout produces: positioned paint commands on one tall strip of pages (page k
// spans [k*H, (k+1)*H) of the strip). Pagination cuts the strip into pages.
#include <array>
#include <string>
#include <variant>
#include <vector>

#include "typeset/fonts.hpp"
#include "typeset/images.hpp"
#include "typeset/style.hpp"

namespace kelvarinth::typeset {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double Right() const { return x + w; }
  double Bottom() const { return y + h; }
};

struct FillItem {
  Rect rect;
  Color color;
  double radius = 0;
};

struct BorderItem {
  Rect rect;
  std::array<BorderSide, 4> sides;
  double radius = 0;
  // Collapsed table borders straddle the grid line; others lie inside the rect.
  bool centered = false;
};

struct TextItem {
  double x = 0, baseline = 0;
  double top = 0, bottom = 0;  // the line box, for pagination
  std::string text;
  const ShapedText* shaped = nullptr;  // owned by the FontSet
  Color color;
  // For the text layer, when it differs from `text`: the same characters byte for byte
  // in place, but not mirrored (brackets of a right-to-left run).
  std::string actual;
  int structure = -1;  // the node it belongs to; -1: none (structure.hpp)
};

struct ImageItem {
  Rect dest;  // where the whole image is drawn (object-fit may make it overflow)
  Rect clip;  // the content box it is clipped to
  double radius = 0;
  const Image* image = nullptr;  // owned by the ImageCache
  // How the log names this picture (the element's data-source, else its src), and its
  // alternative text for readers that cannot see it.
  std::string name, alt;
  int structure = -1;
};

struct LinkItem {
  Rect rect;
  std::string target;  // a named destination (the id without "#")
};

struct DestItem {
  std::string name;
  double x = 0, y = 0;
};

struct OutlineItem {
  int level = 1;
  std::string text;
  double x = 0, y = 0;
};

using Item = std::variant<FillItem, BorderItem, TextItem, ImageItem, LinkItem, DestItem, OutlineItem>;

struct Extent {
  double top, bottom;
  bool sliceable;  // drawn on every page it crosses, clipped to each
};
Extent ExtentOf(const Item& item);
void Translate(Item& item, double dx, double dy);

struct DisplayList {
  std::vector<Item> items;
  void TranslateRange(size_t from, size_t to, double dx, double dy) {
    for (size_t i = from; i < to; ++i) Translate(items[i], dx, dy);
  }
};

}  // namespace kelvarinth::typeset
