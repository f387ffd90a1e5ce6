#include "pdf/render.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "pdf/direction.hpp"
#include "pdf/document.hpp"
#include "pdf/fonts.hpp"
#include "pdf/unicode_text.hpp"
#include "pdf/visual_html.hpp"

namespace kelvarinth::pdf {

namespace {

namespace fs = std::filesystem;

constexpr double kMinContentPoints = 72;

double millimetresToPoints(double mm) { return mm * 72 / 25.4; }

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The path goes into a CSS string: a double quote in it must not end the string.
std::string cssURLPath(std::string path) {
  std::ranges::replace(path, '\\', '/');
  std::string out;
  for (char c : path) {
    if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

struct FontChoice {
  std::string faceRule;
  std::string fallbackPath;
};

FontChoice chooseFont(const Options& o) {
  if (!IsBlank(o.FontFile) && fileExists(o.FontFile)) {
    return {fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"{}\")}}\n", cssURLPath(o.FontFile)), o.FontFile};
  }
  return {fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"{}\")}}\n", kHebrewFontPath),
          std::string(kHebrewFontPath)};
}

// Below an inch of room the margins are taken to be a mistake and most of the page is used.
double contentExtent(double page, double marginA, double marginB) {
  const double extent = page - marginA - marginB;
  return extent < kMinContentPoints ? 0.85 * page : extent;
}

}  // namespace

RenderJob planRender(std::string_view body, const Options& options) {
  RenderJob job;
  Options& o = job.options;
  o = ResolveDirectionByBody(body, NormalizeOptions(options));
  // The contents title defaults by language, and the language may only now be known.
  if (IsBlank(options.TOCTitle)) o.TOCTitle = o.Lang == "he" ? "תוכן עניינים" : "Table of Contents";

  o.FontFamily = "HePDF";
  o.FontFallbacks = {"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"};
  const FontChoice font = chooseFont(o);
  o.ExtraCSS = font.faceRule + o.ExtraCSS;

  std::string prepared = PrepareBodyHTML(body, o);
  const auto visual = o.Direction == "rtl" ? ApplyVisualRTLToHTML : ApplyStripNiqqudToHTML;
  prepared = visual(prepared);
  if (!o.HeaderHTML.empty()) o.HeaderHTML = visual(o.HeaderHTML);
  if (!o.FooterHTML.empty()) o.FooterHTML = visual(o.FooterHTML);
  job.html = BuildDocumentHTML(prepared, o);

  const PageBox page = pageSize(o);
  typeset::Document& document = job.document;
  document.pageWidth = page.Width;
  document.pageHeight = page.Height;
  document.marginTop = millimetresToPoints(o.MarginTop);
  document.marginRight = millimetresToPoints(o.MarginRight);
  document.marginBottom = millimetresToPoints(o.MarginBottom);
  document.marginLeft = millimetresToPoints(o.MarginLeft);
  document.title = o.Title;
  document.outline = o.Bookmarks;

  typeset::Conversion& conversion = job.conversion;
  conversion.contentWidth = contentExtent(page.Width, document.marginLeft, document.marginRight);
  conversion.contentHeight = contentExtent(page.Height, document.marginTop, document.marginBottom);
  conversion.assets = [](std::string_view path) { return FontTree().Find(path); };
  conversion.allowFileAccess = true;
  conversion.fallbackFonts = {font.fallbackPath, std::string(kLatinFontPath)};
  conversion.warn = [](const std::string& message) { spdlog::warn("pdf: {}", message); };
  return job;
}

}  // namespace kelvarinth::pdf
