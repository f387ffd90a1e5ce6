/*
 * Completes a partly filled settings record and derives the page size and CSS fragments from it.
 * NormalizeOptions lays the caller's non-empty values over a copy of the defaults, then cleans the
 * result in an order that matters, because direction and contents title depend on the cleaned
 * language. The derived functions expect that cleaning to be done: pageSize, for one, recognises
 * landscape just by the exact text L.
 */
#include "pdf/options.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "pdf/unicode_text.hpp"

namespace kelvarinth::pdf {

namespace {

constexpr double kDefaultMarginMM = 12;

void takeText(std::string& field, const std::string& given) {
  if (!given.empty()) field = given;
}

// Zero stands for not given, so it leaves the 12 mm default in place; other numbers, negative ones
// included, are taken as they are.
void takeMargin(double& field, double given) {
  if (given != 0) field = given;
}

// Keeps the caller's order and the first of each duplicate: {3, 1, 3, 6} gives {3, 1, 6}. When no
// level from 1 to 6 is left, as with {9}, the default three apply.
std::vector<int> normalizeLevels(const std::vector<int>& given) {
  std::vector<int> levels;
  for (int level : given) {
    if (level >= 1 && level <= 6 && std::ranges::find(levels, level) == levels.end()) levels.push_back(level);
  }
  if (levels.empty()) levels = {1, 2, 3};
  return levels;
}

std::string normalizeOrientation(const std::string& orientation) {
  static constexpr std::array<std::string_view, 5> kLandscape = {"l", "landscape", "horizontal", "רוחב", "לרוחב"};
  const std::string word = LowerText(TrimSpace(orientation));
  return std::ranges::find(kLandscape, word) != kLandscape.end() ? "L" : "P";
}

}  // namespace

// Built once, on first use, and shared, so copy it to make changes. TOCTitle stays empty because
// its text depends on the final language.
const Options& DefaultOptions() {
  static const Options defaults = [] {
    Options o;
    o.Title = "report";
    o.Lang = "he";
    o.Direction = "rtl";
    o.PageSize = "A4";
    o.Orientation = "P";
    o.MarginLeft = o.MarginRight = o.MarginTop = o.MarginBottom = kDefaultMarginMM;
    o.FontFamily = "Arial";
    o.FontFallbacks = {"Arial", "Tahoma", "DejaVu Sans", "sans-serif"};
    o.RepeatTableHeader = true;
    o.StripedRows = true;
    o.BookmarkLevels = {1, 2, 3};
    return o;
  }();
  return defaults;
}

Options NormalizeOptions(const Options& given) {
  Options o = DefaultOptions();
  takeText(o.Title, given.Title);
  takeText(o.Lang, given.Lang);
  takeText(o.Direction, given.Direction);
  takeText(o.PageSize, given.PageSize);
  takeText(o.Orientation, given.Orientation);
  takeText(o.FontFamily, given.FontFamily);
  takeText(o.FontFile, given.FontFile);
  takeText(o.ExtraCSS, given.ExtraCSS);
  takeText(o.HeaderHTML, given.HeaderHTML);
  takeText(o.FooterHTML, given.FooterHTML);
  if (!given.FontFallbacks.empty()) o.FontFallbacks = given.FontFallbacks;
  if (!given.BookmarkLevels.empty()) o.BookmarkLevels = given.BookmarkLevels;
  takeMargin(o.MarginLeft, given.MarginLeft);
  takeMargin(o.MarginRight, given.MarginRight);
  takeMargin(o.MarginTop, given.MarginTop);
  takeMargin(o.MarginBottom, given.MarginBottom);
  // A bool cannot show whether it was given, so false is copied too, even over a default of true.
  o.RepeatTableHeader = given.RepeatTableHeader;
  o.StripedRows = given.StripedRows;
  o.Bookmarks = given.Bookmarks;
  o.TOC = given.TOC;
  // Looks at the caller's record, since in o the defaults have already filled both texts.
  o.LangGiven = given.LangGiven || !given.Lang.empty();
  o.DirectionGiven = given.DirectionGiven || !given.Direction.empty();
  if (!IsBlank(given.TOCTitle)) o.TOCTitle = TrimSpace(given.TOCTitle);

  if (IsBlank(o.Title)) o.Title = "report";

  // The language falls back on the direction as the caller spelled it, before it is cleaned.
  const std::string rawDirection = o.Direction;
  o.Lang = LowerText(TrimSpace(o.Lang));
  if (o.Lang.empty()) o.Lang = rawDirection == "rtl" ? "he" : "en";

  o.Direction = LowerText(TrimSpace(o.Direction));
  // Needs the cleaned language: " EN " with "sideways" has become en by now, which gives ltr.
  if (o.Direction != "rtl" && o.Direction != "ltr") o.Direction = o.Lang == "he" ? "rtl" : "ltr";

  o.Orientation = normalizeOrientation(o.Orientation);

  o.PageSize = TrimSpace(o.PageSize);
  if (o.PageSize.empty()) o.PageSize = "A4";

  o.FontFamily = TrimSpace(o.FontFamily);
  if (o.FontFamily.empty()) o.FontFamily = "Arial";
  if (o.FontFallbacks.empty()) o.FontFallbacks = {o.FontFamily, "sans-serif"};

  o.BookmarkLevels = normalizeLevels(o.BookmarkLevels);

  if (IsBlank(o.TOCTitle)) o.TOCTitle = o.Lang == "he" ? "תוכן עניינים" : "Table of Contents";
  return o;
}

PageBox pageSize(const Options& options) {
  const std::string name = UpperText(options.PageSize);
  PageBox box{595.28, 841.89};
  if (name == "A3") box = {841.89, 1190.55};
  else if (name == "A5") box = {419.53, 595.28};
  else if (name == "LETTER") box = {612, 792};
  if (options.Orientation == "L") std::swap(box.Width, box.Height);
  return box;
}

std::string cssFontStack(const Options& options) {
  std::vector<std::string> seen;
  std::string stack;
  // Names are compared trimmed and in lower case, but the first spelling met is written. Double
  // quotes are removed because one inside the name would end the CSS string early.
  auto take = [&](const std::string& family) {
    std::string name = TrimSpace(family);
    if (name.empty()) return;
    std::string key = LowerText(name);
    if (std::ranges::find(seen, key) != seen.end()) return;
    seen.push_back(std::move(key));
    std::erase(name, '"');
    stack += '"';
    stack += name;
    stack += "\",";
  };
  take(options.FontFamily);
  for (const auto& family : options.FontFallbacks) take(family);
  // The bare generic name is always last, so even a list of unknown families resolves.
  return stack + "sans-serif";
}

// Lists the levels to switch off, not those to keep: {5, 2} gives h1,h3,h4,h6. TOC alone is enough
// to keep the selected levels in the outline.
std::string bookmarkFilterCSS(const Options& options) {
  if (!options.Bookmarks && !options.TOC) return "h1,h2,h3,h4,h5,h6{bookmark-level:none;}";
  std::string selectors;
  for (int level = 1; level <= 6; ++level) {
    if (std::ranges::find(options.BookmarkLevels, level) != options.BookmarkLevels.end()) continue;
    if (!selectors.empty()) selectors += ',';
    selectors += "h" + std::to_string(level);
  }
  return selectors.empty() ? "" : selectors + "{bookmark-level:none;}";
}

}  // namespace kelvarinth::pdf
