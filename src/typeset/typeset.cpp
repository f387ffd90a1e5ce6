/*
 * Runs the stages from HTML to painted pages: styles, boxes, structure, layout, pagination and
 * painting. RenderRecording and RenderPDF share renderInto and differ in the painter they pass.
 * RenderPDF then hands the painted bytes, the structure tree and the painter's marks to FinishPDF.
 */
#include "typeset/typeset.hpp"

#include <set>

#include "typeset/boxes.hpp"
#include "typeset/cascade.hpp"
#include "typeset/finish.hpp"
#include "typeset/layout.hpp"
#include "typeset/paginate.hpp"
#include "typeset/painter_cairo.hpp"
#include "typeset/render.hpp"
#include "typeset/structure.hpp"

namespace kelvarinth::typeset {

namespace {

struct Geometry {
  double width, height;
};

// A content size of zero or less falls back to the page less its margins: a width of 595.28 with
// side margins of 50 leaves 495.28.
Geometry contentBox(const Document& d, const Conversion& c) {
  double w = c.contentWidth > 0 ? c.contentWidth : d.pageWidth - d.marginLeft - d.marginRight;
  double h = c.contentHeight > 0 ? c.contentHeight : d.pageHeight - d.marginTop - d.marginBottom;
  if (w <= 0 || h <= 0 || d.pageWidth <= 0 || d.pageHeight <= 0) {
    throw ConvertError("page has no room for content");
  }
  return {w, h};
}

// Layout of the whole document into the given geometry, then pagination.
// Returns the document's logical structure, which the items were tagged with.
template <typename PainterT>
StructTree renderInto(std::string_view html, const Document& document, const Conversion& conversion,
                      PainterT& painter) {
  // Checked first, so an impossible page throws before any parsing.
  Geometry g = contentBox(document, conversion);
  auto dom = ParseHTML(html);
  std::vector<StyleSheet> sheets = CollectStyleSheets(*dom);
  StyleStore store;
  ComputeStyles(*dom, sheets, store);
  std::vector<FontFace> faces;
  // Faces from all sheets are gathered first because FontSet takes them at construction.
  for (const auto& sheet : sheets) faces.insert(faces.end(), sheet.fontFaces.begin(), sheet.fontFaces.end());
  Resources resources(conversion);
  FontSet fonts(faces, resources, conversion.fallbackFonts);
  ImageCache images(resources);
  auto root = BuildBoxTree(*dom, LinkTargets(*dom), store);
  // Has to come before layout, which tags the items it places with the node stored in each box.
  StructTree structure = BuildStructure(*root, document.lang);

  DisplayList list;
  LayoutContext ctx{fonts, images, list, document.outline};
  LayoutBlockLevel(ctx, *root, 0, 0, g.width, PageFlow(g.height));

  // A link to an id that no element carries would point nowhere; it is dropped.
  std::set<std::string> dests;
  // Destinations are collected over the whole list before any link is judged, since a link may
  // come before its target.
  for (const Item& item : list.items) {
    if (auto* d = std::get_if<DestItem>(&item)) dests.insert(d->name);
  }
  std::erase_if(list.items, [&](const Item& item) {
    auto* link = std::get_if<LinkItem>(&item);
    return link && !dests.contains(link->target);
  });
  // Pagination takes the list after the dead links are gone, so they never reach the painter.
  Play(Paginate(list, document, g.height), document, g.width, g.height, painter);
  return structure;
}

}  // namespace

std::string RenderRecording(std::string_view html, const Document& document, const Conversion& conversion) {
  RecordingPainter painter;
  renderInto(html, document, conversion, painter);
  return painter.Output();
}

std::string RenderPDF(std::string_view html, const Document& document, const Conversion& conversion) {
  CairoPainter painter(conversion.warn);
  StructTree structure;
  // The engine's own errors pass through with their type intact; any other standard exception is
  // turned into ConvertError, so callers need not know what a stage throws.
  try {
    structure = renderInto(html, document, conversion, painter);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw ConvertError(e.what());
  }
  // The painter is finished first because FinishPDF works on the complete bytes.
  std::string pdf = painter.Finish();
  return FinishPDF(pdf, document, &structure, painter.Marks());
}

}  // namespace kelvarinth::typeset
