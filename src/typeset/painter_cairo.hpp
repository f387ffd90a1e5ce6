#pragma once
// The PDF painter: cairo's PDF surface, fonts embedded as subsets.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "typeset/painter.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kelvarinth::typeset {

class CairoPainter : public Painter {
 public:
  // `warn` hears of every image drawn as a placeholder (may be empty).
  explicit CairoPainter(std::function<void(const std::string&)> warn = {});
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
  void PlanImage(const Image& image, double width, double height) override;
  void Link(const LinkItem& item) override;
  void Dest(const DestItem& item) override;
  void Outline(const OutlineItem& item, int page) override;

  // Writes the outline, closes the surface and returns the PDF. Throws WriteError.
  std::string Finish();

  // Every piece of content is marked (a structure tag of cairo's, one per run of items
  // of one node); these are the nodes of those marks in the order they were opened,
  // kArtifact for what no reader reads. The finishing pass builds the tree from them.
  const std::vector<int>& Marks() const { return marks_; }

 private:
  void mark(int structure);
  void closeMark();
  std::vector<int> marks_;
  bool markOpen_ = false;
  int markNode_ = 0;

  cairo_surface_t* imageSurface(const Image& image);

  std::string bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool pageOpen_ = false;
  void placeholder(const ImageItem& item);

  std::function<void(const std::string&)> warn_;
  std::map<const Image*, std::pair<double, double>> planned_;
  std::map<const Image*, cairo_surface_t*> images_;  // null: drawn as a placeholder
  std::map<const Image*, std::string> errors_;       // why it is
  std::set<std::string> named_;                      // pictures the log has named
  struct Entry {
    OutlineItem item;
    int page;
  };
  std::vector<Entry> outline_;
};

}  // namespace kelvarinth::typeset
