/*
 * Turns a body fragment and the caller's options into a RenderJob. Long data URLs are first
 * swapped for short numbered references; the lighter markup then decides the direction, is
 * prepared, put through the rewrite for that direction and wrapped into a full document. Page
 * geometry and the typesetter's callbacks are filled in last. The job's fetch callback turns a
 * numbered reference back into image bytes by way of views into the caller's body, so the
 * numbering made while lifting must match the order of the stored views.
 */
#include "pdf/render.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "pdf/direction.hpp"
#include "pdf/document.hpp"
#include "pdf/fonts.hpp"
#include "pdf/unicode_text.hpp"
#include "pdf/visual_html.hpp"
#include "typeset/resources.hpp"

namespace kelvarinth::pdf {

namespace {

namespace fs = std::filesystem;

constexpr double kMinContentPoints = 72;

double millimetresToPoints(double mm) { return mm * 72 / 25.4; }

// The error_code overload makes an unreadable path count as missing instead of throwing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The path goes into a CSS string: a double quote in it must not end the string.
std::string cssURLPath(std::string path) {
  // A backslash starts an escape inside a CSS string, so separators become forward slashes before
  // the quotes are escaped; the other order would destroy the escapes just added.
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

// The rule and the path name the same font, one for the stylesheet and one for the typesetter's
// fallback list. A blank or missing FontFile falls back to the embedded Hebrew face.
FontChoice chooseFont(const Options& o) {
  if (!IsBlank(o.FontFile) && fileExists(o.FontFile)) {
    return {fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"{}\")}}\n", cssURLPath(o.FontFile)), o.FontFile};
  }
  return {fmt::format("@font-face{{font-family:\"HePDF\";src:url(\"{}\")}}\n", kHebrewFontPath),
          std::string(kHebrewFontPath)};
}

// Below an inch of room the margins are taken to be a mistake and most of the page is used.
double contentExtent(double page, double marginA, double marginB) {
  // On an A5 page 419.53 wide, two margins of 100 mm take 566.93 points and leave a negative
  // extent, so the result is 0.85 * 419.53, about 356.6.
  const double extent = page - marginA - marginB;
  return extent < kMinContentPoints ? 0.85 * page : extent;
}

constexpr std::string_view kLiftedScheme = "kelvarinth-lifted:";
// Shorter data URLs (an icon) are not worth a detour.
constexpr size_t kLiftFrom = 256;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The markup with every long data URL of a src attribute replaced by a short reference
// into `lifted`, so that the rewriting passes and the typesetter's parser copy a few
// bytes per photo instead of megabytes.
std::string liftDataURLs(std::string_view body, std::vector<std::string_view>& lifted) {
  std::string out;
  size_t copied = 0;
  for (size_t at = body.find("data:"); at != std::string_view::npos; at = body.find("data:", at + 1)) {
    // The five characters before the URL must be src= and a quote, so an earlier hit cannot
    // qualify.
    if (at < 5) continue;
    const char quote = body[at - 1];
    if ((quote != '"' && quote != '\'') || !equalsIgnoringCase(body.substr(at - 5, 4), "src=")) continue;
    const size_t end = body.find(quote, at);
    // An unterminated value is left as it stands, and so is one shorter than the limit.
    if (end == std::string_view::npos || end - at < kLiftFrom) continue;
    if (out.empty()) out.reserve(body.size() / 8);
    out.append(body, copied, at - copied);
    out += kLiftedScheme;
    out += std::to_string(lifted.size());
    // The index just written is this view's position, which is what fetch looks up later.
    lifted.push_back(body.substr(at, end - at));
    // `end` is the closing quote. It is not skipped but copied with the next stretch, so the
    // attribute stays well formed.
    copied = end;
    at = end;
  }
  // A lift always moves `copied` past 0, so 0 means nothing was replaced.
  if (copied == 0) return std::string(body);
  out.append(body, copied);
  return out;
}

}  // namespace

RenderJob planRender(std::string_view original, const Options& options) {
  RenderJob job;
  std::vector<std::string_view> lifted;
  const std::string markup = liftDataURLs(original, lifted);
  const std::string_view body = markup;
  Options& o = job.options;
  o = ResolveDirectionByBody(body, NormalizeOptions(options));
  // The contents title defaults by language, and the language may only now be known.
  if (IsBlank(options.TOCTitle)) o.TOCTitle = o.Lang == "he" ? "תוכן עניינים" : "Table of Contents";

  o.FontFamily = "HePDF";
  o.FontFallbacks = {"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"};
  const FontChoice font = chooseFont(o);
  // The face rule goes in front, so the caller's own CSS follows it in the cascade.
  o.ExtraCSS = font.faceRule + o.ExtraCSS;

  std::string prepared = PrepareBodyHTML(body, o);
  const auto visual = o.Direction == "rtl" ? ApplyVisualRTLToHTML : ApplyStripNiqqudToHTML;
  // Runs after PrepareBodyHTML so that text added there, such as the contents title, is rewritten
  // too. Header and footer go through the same function and so follow the body's direction,
  // whatever their own language.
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
  document.lang = o.Lang;
  document.outline = o.Bookmarks;

  typeset::Conversion& conversion = job.conversion;
  conversion.contentWidth = contentExtent(page.Width, document.marginLeft, document.marginRight);
  conversion.contentHeight = contentExtent(page.Height, document.marginTop, document.marginBottom);
  conversion.assets = [](std::string_view path) { return FontTree().Find(path); };
  conversion.allowFileAccess = true;
  conversion.fallbackFonts = {font.fallbackPath, std::string(kLatinFontPath)};
  conversion.warn = [](const std::string& message) { spdlog::warn("pdf: {}", message); };
  // The callback owns the vector, but its views still point into `original`, not into the local
  // `markup`, which is gone once this function returns.
  conversion.fetch = [lifted = std::move(lifted)](std::string_view url) -> std::optional<std::string> {
    if (!url.starts_with(kLiftedScheme)) return std::nullopt;
    size_t index = 0;
    const std::string_view digits = url.substr(kLiftedScheme.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The whole rest must be a number within range: "1x", an empty rest and an index past the last
    // photo all give nullopt.
    if (ec != std::errc() || end != digits.data() + digits.size() || index >= lifted.size()) return std::nullopt;
    return typeset::DecodeDataURL(lifted[index]);
  };
  return job;
}

}  // namespace kelvarinth::pdf
