#pragma once
// Where unbreakable things (lines, table rows, images) may start on the strip of pages.
namespace kelvarinth::typeset {

class PageFlow {
 public:
  // A page height of 0 turns pagination off (the inside of a table cell, which is
  // never split from its row).
  explicit PageFlow(double pageHeight) : pageHeight_(pageHeight) {}

  bool Enabled() const { return pageHeight_ > 0; }
  // The top at which something `height` tall placed at `y` starts: `y` when it fits
  // on the page, else the top of the next page. Something taller than a page that
  // already starts at a page top stays there and is sliced.
  double Place(double y, double height) const;
  // The top of the next page, or `y` itself when it is already at a page top.
  double NextPage(double y) const;
  int PageOf(double y) const;
  bool AtPageTop(double y) const;

 private:
  double pageHeight_;
};

}  // namespace kelvarinth::typeset
