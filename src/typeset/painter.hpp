#pragma once
// Plays paginated display items. The cairo painter writes PDF; the recording painter
// prints one command a line, which is what layout tests compare.
#include <string>

#include "typeset/display_list.hpp"

namespace kelvarinth::typeset {

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void BeginPage(double width, double height) = 0;
  virtual void EndPage() = 0;
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;
  virtual void Fill(const FillItem& item) = 0;
  virtual void Border(const BorderItem& item) = 0;
  virtual void Text(const TextItem& item) = 0;
  virtual void DrawImage(const ImageItem& item) = 0;
  // Before the first page: the largest size in points an image is drawn at anywhere in
  // the document, so that a painter can embed it once at the resolution it needs.
  virtual void PlanImage(const Image& /*image*/, double /*width*/, double /*height*/) {}
  virtual void Link(const LinkItem& item) = 0;
  virtual void Dest(const DestItem& item) = 0;
  // `page` counts from 1.
  virtual void Outline(const OutlineItem& item, int page) = 0;
};

class RecordingPainter : public Painter {
 public:
  void BeginPage(double width, double height) override;
  void EndPage() override {}
  void PushClip(const Rect& rect) override;
  void PopClip() override;
  void Fill(const FillItem& item) override;
  void Border(const BorderItem& item) override;
  void Text(const TextItem& item) override;
  void DrawImage(const ImageItem& item) override;
  void Link(const LinkItem& item) override;
  void Dest(const DestItem& item) override;
  void Outline(const OutlineItem& item, int page) override;
  const std::string& Output() const { return out_; }

 private:
  std::string out_;
  int page_ = 0;
};

}  // namespace kelvarinth::typeset
