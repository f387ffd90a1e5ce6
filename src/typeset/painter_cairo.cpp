/*
 * Draws display items into a cairo PDF surface whose output collects in a string in memory. Image
 * sizes are planned first, then each page is opened, filled and closed in turn, and Finish comes
 * last because it destroys the drawing context. Text, fills and images pass through a marking step
 * that wraps them in a tag for their node and records the node, so the recorded list and the tags
 * stay in step. Image surfaces, and failures to make one, are kept by image address, so a picture
 * shown many times is prepared once.
 */
#include "typeset/painter_cairo.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "typeset/structure.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

namespace {

// cairo calls this piece by piece with the address of bytes_ as the closure. The painter must stay
// where it is, and the string is complete only once the surface is finished.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
  // Neighbouring arcs may not overlap, so the radius is at most half the shorter side: a 40 by 10
  // box asking for 8 gets 5.
  radius = std::min({radius, r.w / 2, r.h / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    return;
  }
  // Without a new sub-path cairo_arc would draw a line from the current point to the first arc.
  // Between the arcs that joining line is wanted: it makes the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.Right() - radius, r.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.Right() - radius, r.Bottom() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.x + radius, r.Bottom() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Quotes a value for cairo's tag attribute syntax.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

CairoPainter::CairoPainter(std::function<void(const std::string&)> warn) : warn_(std::move(warn)) {
  surface_ = cairo_pdf_surface_create_for_stream(appendBytes, &bytes_, 595.28, 841.89);
  cr_ = cairo_create(surface_);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

// Works with or without Finish. After it cr_ is null; without it, destroying the surface may still
// append to bytes_, which outlives this body.
CairoPainter::~CairoPainter() {
  for (auto& [image, surface] : images_) {
    if (surface) cairo_surface_destroy(surface);
  }
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void CairoPainter::BeginPage(double width, double height) {
  cairo_pdf_surface_set_size(surface_, width, height);
  pageOpen_ = true;
}

// cairo 1.16 writes a broken file for a tag named Artifact, so what no reader reads is
// marked NonStruct here and turned into an artifact by the finishing pass.
constexpr char kContentTag[] = "Span";
constexpr char kArtifactTag[] = "NonStruct";

// Items of one node in a row share a tag. Text of node 3, more of node 3, a fill, then node 3
// again opens three tags and adds 3, kArtifact, 3 to marks_. Each tag begun adds one entry, as the
// two are matched by order.
void CairoPainter::mark(int structure) {
  if (markOpen_ && markNode_ == structure) return;
  closeMark();
  cairo_tag_begin(cr_, structure == kArtifact ? kArtifactTag : kContentTag, nullptr);
  marks_.push_back(structure);
  markOpen_ = true;
  markNode_ = structure;
}

// Does nothing when no mark is open. cairo needs the name the tag was begun with, so this has to
// run before markNode_ changes.
void CairoPainter::closeMark() {
  if (!markOpen_) return;
  cairo_tag_end(cr_, markNode_ == kArtifact ? kArtifactTag : kContentTag);
  markOpen_ = false;
}

void CairoPainter::EndPage() {
  closeMark();
  cairo_show_page(cr_);
  pageOpen_ = false;
}

void CairoPainter::PushClip(const Rect& r) {
  closeMark();  // a marked sequence and a saved graphics state nest, they do not cross
  cairo_save(cr_);
  cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
  cairo_clip(cr_);
}

void CairoPainter::PopClip() {
  closeMark();
  cairo_restore(cr_);
}

void CairoPainter::Fill(const FillItem& i) {
  mark(kArtifact);
  setColor(cr_, i.color);
  roundedRect(cr_, i.rect, i.radius);
  cairo_fill(cr_);
}

void CairoPainter::Border(const BorderItem& i) {
  mark(kArtifact);
  const auto& s = i.sides;
  bool uniform = std::all_of(s.begin(), s.end(), [&](const BorderSide& b) {
    return b.Width() == s[0].Width() && b.color == s[0].color;
  });
  if (uniform && s[0].Width() > 0) {
    double w = s[0].Width();
    // A stroke lies half on each side of its path. For a 2pt border on a 100pt box the path moves
    // in by 1 and is 98 wide, so the ink ends at the box edge; a centered border spreads 1pt both
    // ways instead.
    double inset = i.centered ? 0 : w / 2;
    Rect r{i.rect.x + inset, i.rect.y + inset, i.rect.w - 2 * inset, i.rect.h - 2 * inset};
    setColor(cr_, s[0].color);
    cairo_set_line_width(cr_, w);
    roundedRect(cr_, r, std::max(0.0, i.radius - inset));
    cairo_stroke(cr_);
    return;
  }
  // Sides of different widths or colours: each side is its own band.
  const Rect& r = i.rect;
  auto half = [&](int side) { return i.centered ? s[side].Width() / 2 : 0; };
  double x0 = r.x - half(Left), x1 = r.Right() + half(Right);
  double y0 = r.y - half(Top), y1 = r.Bottom() + half(Bottom);
  // The order has to match the side indices, as s[k] is drawn with bands[k]. Bands overlap in the
  // corners and the later one covers: left takes both left corners, bottom the lower right, right
  // the upper right.
  Rect bands[4] = {
      {x0, y0, x1 - x0, s[Top].Width()},
      {x1 - s[Right].Width(), y0, s[Right].Width(), y1 - y0},
      {x0, y1 - s[Bottom].Width(), x1 - x0, s[Bottom].Width()},
      {x0, y0, s[Left].Width(), y1 - y0},
  };
  for (int k = 0; k < 4; ++k) {
    if (s[k].Width() <= 0) continue;
    setColor(cr_, s[k].color);
    cairo_rectangle(cr_, bands[k].x, bands[k].y, bands[k].w, bands[k].h);
    cairo_fill(cr_);
  }
}

void CairoPainter::Text(const TextItem& i) {
  mark(i.structure);
  setColor(cr_, i.color);
  for (const GlyphRun& run : i.shaped->runs) {
    if (run.glyphs.empty()) continue;
    cairo_set_font_face(cr_, run.bold ? run.face->cairoBold : run.face->cairoRegular);
    cairo_set_font_size(cr_, run.size);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    for (const Glyph& g : run.glyphs) glyphs.push_back({g.id, i.x + run.x + g.x, i.baseline + g.y});
    // The characters behind each cluster of glyphs go with them, so that copying or
    // extracting text gives letters (a ligature's "fi", not U+FB01) and not guesses from
    // the font's character map.
    std::vector<cairo_text_cluster_t> clusters;
    const size_t end = std::min(run.end, i.text.size());
    bool ordered = run.begin <= end;
    // Glyphs that share a cluster value form one cluster, which takes the bytes up to the next
    // value. If "fix" is drawn with a ligature, the values 0 and 2 give 2 bytes for one glyph,
    // then 1 byte for one glyph.
    for (size_t g = 0; g < run.glyphs.size() && ordered;) {
      size_t first = run.glyphs[g].cluster, k = g;
      while (k < run.glyphs.size() && run.glyphs[k].cluster == first) ++k;
      size_t next = k < run.glyphs.size() ? run.glyphs[k].cluster : end;
      // cairo requires the clusters to cover the bytes in order and without gaps. Values such as
      // 4, 2, 0 in a run that begins at 0 fail here, and the run is drawn without its characters.
      if (first < run.begin || next < first || next > end || (clusters.empty() && first != run.begin)) ordered = false;
      else clusters.push_back({static_cast<int>(next - first), static_cast<int>(k - g)});
      g = k;
    }
    if (ordered && !clusters.empty()) {
      // Cluster lengths were counted in i.text, so the other string can stand in only when it has
      // as many bytes.
      const std::string& chars = i.actual.size() == i.text.size() ? i.actual : i.text;
      cairo_show_text_glyphs(cr_, chars.data() + run.begin, static_cast<int>(end - run.begin), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                             cairo_text_cluster_flags_t{});
    } else {
      cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    }
  }
}

void CairoPainter::PlanImage(const Image& image, double width, double height) {
  planned_[&image] = {width, height};
}

// Null means the image cannot be embedded. That result is cached too, so a bad image is tried once
// and its reason stays in errors_.
cairo_surface_t* CairoPainter::imageSurface(const Image& image) {
  auto it = images_.find(&image);
  if (it != images_.end()) return it->second;
  auto plan = planned_.find(&image);
  const auto [w, h] = plan != planned_.end() ? plan->second : std::pair<double, double>{image.width, image.height};
  Embedding e = PrepareEmbedding(image, w, h);
  cairo_surface_t* s = nullptr;
  if (!e.error.empty()) {
    errors_[&image] = e.error;
  } else if (e.jpeg) {
    // cairo's PDF output embeds the JPEG attached to an image surface as it is and never
    // reads the surface's pixels; the surface's own buffer is calloc'd and never touched.
    // (A recording surface is not enough: cairo 1.16 replays its empty content instead.)
    s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, e.width, e.height);
    // This copy of the pointer holds the JPEG bytes after e is gone, until cairo drops the data
    // and calls the deleter.
    auto* keep = new std::shared_ptr<const std::string>(e.jpeg);
    cairo_surface_set_mime_data(
        s, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(e.jpeg->data()), e.jpeg->size(),
        [](void* p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
  } else {
    // The surface borrows the pixels and keeps them alive for as long as cairo keeps it.
    auto* pixels = const_cast<uint32_t*>(e.argb->data());
    s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, e.width,
                                            e.height, e.width * 4);
    static cairo_user_data_key_t key;
    cairo_surface_set_user_data(s, &key, new std::shared_ptr<const std::vector<uint32_t>>(e.argb),
                                [](void* p) { delete static_cast<std::shared_ptr<const std::vector<uint32_t>>*>(p); });
  }
  images_[&image] = s;
  return s;
}

// A light box with a cross where a photo could not be drawn, so the page shows that
// something is missing instead of hiding it.
void CairoPainter::placeholder(const ImageItem& i) {
  if (i.clip.w <= 0 || i.clip.h <= 0) return;
  cairo_save(cr_);
  roundedRect(cr_, i.clip, i.radius);
  // The clip keeps the cross inside the rounded corners and hides the outer half of the outline,
  // leaving 0.375 of its 0.75pt.
  cairo_clip_preserve(cr_);
  cairo_set_source_rgb(cr_, 0.945, 0.961, 0.976);
  cairo_fill_preserve(cr_);
  cairo_set_source_rgb(cr_, 0.58, 0.64, 0.72);
  cairo_set_line_width(cr_, 0.75);
  cairo_stroke(cr_);
  cairo_move_to(cr_, i.clip.x, i.clip.y);
  cairo_line_to(cr_, i.clip.Right(), i.clip.Bottom());
  cairo_move_to(cr_, i.clip.Right(), i.clip.y);
  cairo_line_to(cr_, i.clip.x, i.clip.Bottom());
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoPainter::DrawImage(const ImageItem& i) {
  // A zero size would give cairo_scale a matrix with no inverse, and that error would stay in the
  // context and stop later drawing.
  if (i.dest.w <= 0 || i.dest.h <= 0) return;
  mark(i.structure);
  cairo_surface_t* surface = imageSurface(*i.image);
  if (!surface) {
    // Named once for each element it stands for (one file may be shown for two cards).
    if (warn_ && named_.insert(i.name).second) {
      warn_(fmt::format("image {} is drawn as a placeholder: {}", i.name, errors_[i.image]));
    }
    placeholder(i);
    return;
  }
  int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
  cairo_save(cr_);
  roundedRect(cr_, i.clip, i.radius);
  cairo_clip(cr_);
  cairo_translate(cr_, i.dest.x, i.dest.y);
  // Scales from the surface's pixels, not the image's, as the embedded copy can have another size:
  // 200 pixels across 48pt give 0.24.
  cairo_scale(cr_, i.dest.w / sw, i.dest.h / sh);
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void CairoPainter::Link(const LinkItem& i) {
  closeMark();
  std::string attrs = fmt::format("dest={} rect=[{:.2f} {:.2f} {:.2f} {:.2f}]", quoted(i.target), i.rect.x, i.rect.y,
                                  i.rect.w, i.rect.h);
  cairo_tag_begin(cr_, CAIRO_TAG_LINK, attrs.c_str());
  cairo_tag_end(cr_, CAIRO_TAG_LINK);
}

void CairoPainter::Dest(const DestItem& i) {
  closeMark();
  std::string attrs = fmt::format("name={} x={:.2f} y={:.2f}", quoted(i.name), i.x, i.y);
  cairo_tag_begin(cr_, CAIRO_TAG_DEST, attrs.c_str());
  cairo_tag_end(cr_, CAIRO_TAG_DEST);
}

void CairoPainter::Outline(const OutlineItem& i, int page) { outline_.push_back({i, page}); }

std::string CairoPainter::Finish() {
  // A parent's id is needed to add its children, so entries go in reading order; those at the same
  // height keep their order of arrival.
  std::stable_sort(outline_.begin(), outline_.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.page, a.item.y) < std::tie(b.page, b.item.y);
  });
  std::vector<std::pair<int, int>> parents;  // (level, outline id)
  // The stack holds the open ancestors. Levels 1, 2, 2, 1 give a root entry, two children of it
  // and a second root entry.
  for (const Entry& e : outline_) {
    while (!parents.empty() && parents.back().first >= e.item.level) parents.pop_back();
    int parent = parents.empty() ? CAIRO_PDF_OUTLINE_ROOT : parents.back().second;
    std::string link = fmt::format("page={} pos=[{:.2f} {:.2f}]", e.page, e.item.x, e.item.y);
    int id = cairo_pdf_surface_add_outline(surface_, parent, e.item.text.c_str(), link.c_str(),
                                           CAIRO_PDF_OUTLINE_FLAG_OPEN);
    parents.emplace_back(e.item.level, id);
  }
  // The context goes first and is nulled so that the destructor leaves it alone. Finishing the
  // surface then writes the remaining bytes, and only after that does its status cover the whole
  // file.
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) throw WriteError(cairo_status_to_string(status));
  return std::move(bytes_);
}

}  // namespace kelvarinth::typeset
