#pragma once
// Where unbreakable things (lines, table rows, images) may start on the strip of pages.
namespace kelvarinth::typeset {

class PageFlow {
 public:
  // A page height of 0 turns pagination off (the inside of a table cell, which is
  // never split from its row).
  explicit PageFlow(double pageHeight) : pageHeight_(pageHeight) {}
  // A flow whose pages after the first begin `topReserve` lower: the room a table's
  // repeated header takes on the pages a row continues on.
  PageFlow(double pageHeight, double topReserve) : pageHeight_(pageHeight), reserve_(topReserve) {}
  // ... and whose pages also keep `bottomReserve` free at their foot: the padding and
  // border a table cell draws below its last line on every part of it.
  PageFlow(double pageHeight, double topReserve, double bottomReserve)
      : pageHeight_(pageHeight), reserve_(topReserve), foot_(bottomReserve) {}

  double PageHeight() const { return pageHeight_; }
  double Reserve() const { return reserve_; }
  double Foot() const { return foot_; }

  bool Enabled() const { return pageHeight_ > 0; }
  // The top at which something `height` tall placed at `y` starts: `y` when it fits
  // on the page above its foot, else the top of the next page. Something taller than a page that
  // already starts at a page top stays there and is sliced.
  double Place(double y, double height) const;
  // Where content starts on the next page (below the reserve), or `y` itself when it is
  // already at a page top.
  double NextPage(double y) const;
  int PageOf(double y) const;
  bool AtPageTop(double y) const;

 private:
  double pageHeight_;
  double reserve_ = 0;
  double foot_ = 0;
};

}  // namespace kelvarinth::typeset
