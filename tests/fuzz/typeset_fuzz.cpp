// The HTML/CSS engine on arbitrary input: the bytes before the first NUL are a style
// sheet, the rest the document. Laid out and paginated onto small pages with the
// recording painter; nothing is read from disk but the fonts.
#include <cstdint>
#include <string>
#include <string_view>

#include "typeset/render.hpp"

#ifndef KELVARINTH_FONT_DIR
#error "KELVARINTH_FONT_DIR must name the fonts folder"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth::typeset;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto nul = in.find('\0');
  const std::string_view css = nul == std::string_view::npos ? std::string_view() : in.substr(0, nul);
  const std::string_view body = nul == std::string_view::npos ? in : in.substr(nul + 1);
  const std::string html = std::string("<!doctype html><html><head><style>@font-face{font-family:\"He\";src:url(\"") +
                           KELVARINTH_FONT_DIR "/NotoSansHebrew-Regular.ttf\")}body{font-family:\"He\"}" +
                           std::string(css) + "</style></head><body>" + std::string(body) + "</body></html>";
  Document d;
  d.pageWidth = 200;
  d.pageHeight = 150;
  d.marginTop = d.marginRight = d.marginBottom = d.marginLeft = 10;
  Conversion c;
  c.contentWidth = 180;
  c.contentHeight = 130;
  c.allowFileAccess = false;
  c.fallbackFonts = {KELVARINTH_FONT_DIR "/NotoSans-Regular.ttf"};
  try {
    (void)RenderRecording(html, d, c);
  } catch (const kelvarinth::Error&) {
  }
  return 0;
}
