#include "pdf/render.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "error/error.hpp"
#include "pdf/direction.hpp"
#include "pdf/document.hpp"
#include "pdf/fonts.hpp"
#include "pdf/unicode_text.hpp"
#include "pdf/visual_html.hpp"
#include "typeset/typeset.hpp"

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

[[noreturn]] void throwOSError(std::string_view operation, const fs::path& path, int error) {
  throw Error(fmt::format("{} {}: {}", operation, path.string(), std::generic_category().message(error)));
}

void makeDirectories(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  makeDirectories(dir.parent_path());
  if (!fs::create_directory(dir, ec) && ec) throwOSError("mkdir", dir, ec.value());
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec, ec);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  const bool created = !fs::exists(path, ec);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throwOSError("open", path, errno);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  const int writeError = written == bytes.size() ? 0 : errno;
  if (std::fclose(file) != 0 && writeError == 0) throwOSError("write", path, errno);
  if (writeError != 0) throwOSError("write", path, writeError);
  if (created) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read, ec);
  }
}

}  // namespace

std::string Render(std::string_view body, const Options& options) {
  Options o = ResolveDirectionByBody(body, NormalizeOptions(options));
  // The contents title defaults by language, and the language may only now be known.
  if (IsBlank(options.TOCTitle)) o.TOCTitle = o.Lang == "he" ? "תוכן עניינים" : "Table of Contents";

  o.FontFamily = "HePDF";
  o.FontFallbacks = {"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"};
  const FontChoice font = chooseFont(o);
  o.ExtraCSS = font.faceRule + o.ExtraCSS;

  std::string prepared = PrepareBodyHTML(body, o);
  const bool rtl = o.Direction == "rtl";
  const auto visual = rtl ? ApplyVisualRTLToHTML : ApplyStripNiqqudToHTML;
  prepared = visual(prepared);
  if (!o.HeaderHTML.empty()) o.HeaderHTML = visual(o.HeaderHTML);
  if (!o.FooterHTML.empty()) o.FooterHTML = visual(o.FooterHTML);
  const std::string html = BuildDocumentHTML(prepared, o);

  const PageBox page = pageSize(o);
  typeset::Document document;
  document.pageWidth = page.Width;
  document.pageHeight = page.Height;
  document.marginTop = millimetresToPoints(o.MarginTop);
  document.marginRight = millimetresToPoints(o.MarginRight);
  document.marginBottom = millimetresToPoints(o.MarginBottom);
  document.marginLeft = millimetresToPoints(o.MarginLeft);
  document.title = o.Title;
  document.outline = o.Bookmarks;

  typeset::Conversion conversion;
  conversion.contentWidth = contentExtent(page.Width, document.marginLeft, document.marginRight);
  conversion.contentHeight = contentExtent(page.Height, document.marginTop, document.marginBottom);
  conversion.assets = [](std::string_view path) { return FontTree().Find(path); };
  conversion.allowFileAccess = true;
  conversion.fallbackFonts = {font.fallbackPath, std::string(kLatinFontPath)};

  try {
    return typeset::RenderPDF(html, document, conversion);
  } catch (const typeset::ConvertError& e) {
    throw Error(Wrapped("pdf: render html", e.what()));
  } catch (const typeset::WriteError& e) {
    throw Error(Wrapped("pdf: write", e.what()));
  }
}

void RenderToFile(std::string_view body, const std::string& path, const Options& options) {
  const std::string bytes = Render(body, options);
  const fs::path target(path);
  makeDirectories(target.parent_path());
  writeFile(target, bytes);
}

}  // namespace kelvarinth::pdf
