#pragma once
// The PDF painter: cairo's PDF surface, fonts embedded as subsets.
#include <map>
#include <string>
#include <vector>

#include "typeset/painter.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kelvarinth::typeset {

class CairoPainter : public Painter {
 public:
  CairoPainter();
  ~CairoPainter() override;
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;

  void BeginPage(double width, double height) override;
  void EndPage() override;
  void PushClip(const Rect& rect) override;
  void PopClip() override;
  void Fill(const FillItem& item) override;
  void Border(const BorderItem& item) override;
  void Text(const TextItem& item) override;
  void DrawImage(const ImageItem& item) override;
  void Link(const LinkItem& item) override;
  void Dest(const DestItem& item) override;
  void Outline(const OutlineItem& item, int page) override;

  // Writes the outline, closes the surface and returns the PDF. Throws WriteError.
  std::string Finish();

 private:
  cairo_surface_t* imageSurface(const Image& image);

  std::string bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool pageOpen_ = false;
  std::map<const Image*, cairo_surface_t*> images_;
  struct Entry {
    OutlineItem item;
    int page;
  };
  std::vector<Entry> outline_;
};

}  // namespace kelvarinth::typeset
