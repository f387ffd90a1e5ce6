/*
 * Assembles the HTML document for the layout engine. PrepareBodyHTML adds heading attributes and
 * the contents block to a body, while BuildDocumentHTML wraps a body in the head, styles, header
 * and footer. Neither calls the other, so a caller that wants bookmarks or contents passes the
 * body through PrepareBodyHTML first. Both normalise the options themselves.
 */
#include "pdf/document.hpp"

#include <fmt/format.h>

#include "pdf/escape.hpp"
#include "pdf/headings.hpp"

namespace kelvarinth::pdf {

namespace {

// Margins are 0 here: the builder's page carries them, and the HTML fills its content box.
constexpr std::string_view kBaseStyle =
    "\n"
    "@page {{ margin: 0; }}\n"
    "html,body{{margin:0;padding:0;}}\n"
    "body{{font-family:{};font-size:11pt;line-height:1.45;direction:{};text-align:{};color:#1e1e1e;}}\n"
    "h1,h2,h3,h4,h5,h6{{margin:0 0 8px 0;page-break-after:avoid;}}\n"
    "p{{margin:0 0 8px 0;}}\n"
    "table{{width:100%;border-collapse:collapse;}}\n"
    "th,td{{border:0.2mm solid #c9c9c9;padding:6px;vertical-align:top;}}\n"
    "thead th{{background:#f3f3f3;font-weight:700;}}\n"
    "tbody tr:nth-child(even) td{{background:{};}}\n"
    "{}\n"
    ".xPdfTable{{table-layout:fixed;width:100%;word-break:normal;overflow-wrap:anywhere;}}\n"
    ".xPdfCellNumber{{white-space:nowrap;}}\n"
    ".xPdfNoBorder td,.xPdfNoBorder th{{border:none;}}\n"
    ".xPdfTextStart{{text-align:{};}}\n"
    ".xPdfTextEnd{{text-align:{};}}\n"
    ".xPdfTextCenter{{text-align:center;}}\n";

// Present in every document, so a contents block can be added without touching styles.
constexpr std::string_view kContentsStyle =
    ".xPdfTOC{margin:0 0 16px 0;}\n"
    ".xPdfTOCTitle{font-size:16pt;margin:0 0 10px 0;}\n"
    ".xPdfTOCList{margin:0;padding:0 1.2em;list-style:disc;}\n"
    ".xPdfTOCItem{margin:0 0 4px 0;font-size:11pt;}\n"
    ".xPdfTOCItem a{color:#1e1e1e;text-decoration:none;}\n"
    ".xPdfTOCLevel2{margin-inline-start:1em;}\n"
    ".xPdfTOCLevel3{margin-inline-start:2em;}\n";

// Fills the placeholders of kBaseStyle strictly by position: font stack, direction, body
// alignment, stripe colour, header rule, start side, end side. For "rtl" start is right and end is
// left. fmt::runtime moves the format check to run time, so a placeholder added without an
// argument throws there, and literal braces in the template must stay doubled.
std::string baseStyle(const Options& o) {
  const bool rtl = o.Direction == "rtl";
  return fmt::format(fmt::runtime(kBaseStyle), cssFontStack(o), o.Direction, rtl ? "right" : "left",
                     o.StripedRows ? "#fafafa" : "transparent",
                     o.RepeatTableHeader ? "thead{display:table-header-group;}" : "", rtl ? "right" : "left",
                     rtl ? "left" : "right");
}

}  // namespace

std::string BuildDocumentHTML(std::string_view body, const Options& options) {
  const Options o = NormalizeOptions(options);
  std::string html = "<!doctype html><html lang=\"" + EscapeHTML(o.Lang) + "\" dir=\"" + EscapeHTML(o.Direction) +
                     "\"><head><meta charset=\"UTF-8\"><style>";
  html += baseStyle(o);
  html += '\n';
  // An empty filter adds no line, so the output then runs straight on to the contents styles.
  if (const std::string filter = bookmarkFilterCSS(o); !filter.empty()) {
    html += filter;
    html += '\n';
  }
  // Appended without formatting, hence the single braces in that constant. ExtraCSS comes last so
  // that the caller's rules win over built-in ones of equal specificity.
  html += kContentsStyle;
  html += o.ExtraCSS;
  html += "</style></head><body>";
  // Header, body and footer are HTML already and go in unescaped, unlike the language and
  // direction above.
  html += o.HeaderHTML;
  html.append(body);
  html += o.FooterHTML;
  html += "</body></html>";
  return html;
}

std::string PrepareBodyHTML(std::string_view body, const Options& options) {
  const Options o = NormalizeOptions(options);
  if (!o.Bookmarks && !o.TOC) return std::string(body);
  // Decoration must come before the contents, because the contents list only headings that have an
  // id, and it runs for TOC even when Bookmarks is off.
  std::string decorated = decorateHeadings(body, o);
  return o.TOC ? prependTOCHTML(decorated, o) : decorated;
}

}  // namespace kelvarinth::pdf
