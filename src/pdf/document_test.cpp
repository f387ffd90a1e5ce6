/*
 * Compares generated documents with complete expected strings, so a change in spacing, rule order
 * or escaping shows up as a failure. The first tests cover BuildDocumentHTML with default options,
 * with changed options and with a direction detected from the body. The last covers
 * PrepareBodyHTML, which works on the body alone and produces no document around it.
 */
#include "pdf/document.hpp"

#include <gtest/gtest.h>

#include "pdf/direction.hpp"

namespace kelvarinth::pdf {
namespace {

// Written out again rather than shared with the code, so an accidental edit of the style sheet is
// caught. Both full-document tests expect it unchanged.
const std::string kContentsRules =
    ".xPdfTOC{margin:0 0 16px 0;}\n"
    ".xPdfTOCTitle{font-size:16pt;margin:0 0 10px 0;}\n"
    ".xPdfTOCList{margin:0;padding:0 1.2em;list-style:disc;}\n"
    ".xPdfTOCItem{margin:0 0 4px 0;font-size:11pt;}\n"
    ".xPdfTOCItem a{color:#1e1e1e;text-decoration:none;}\n"
    ".xPdfTOCLevel2{margin-inline-start:1em;}\n"
    ".xPdfTOCLevel3{margin-inline-start:2em;}\n";

// The blank line before the bookmark filter comes from two line breaks in a row: the one that ends
// the base style and the one added after it. Default options leave the headings out of the outline
// through the bookmark-level:none rule.
TEST(BuildDocumentHTML, DefaultDocumentByteForByte) {
  const std::string want =
      "<!doctype html><html lang=\"he\" dir=\"rtl\"><head><meta charset=\"UTF-8\"><style>\n"
      "@page { margin: 0; }\n"
      "html,body{margin:0;padding:0;}\n"
      "body{font-family:\"Arial\",\"Tahoma\",\"DejaVu Sans\",\"sans-serif\",sans-serif;font-size:11pt;"
      "line-height:1.45;direction:rtl;text-align:right;color:#1e1e1e;}\n"
      "h1,h2,h3,h4,h5,h6{margin:0 0 8px 0;page-break-after:avoid;}\n"
      "p{margin:0 0 8px 0;}\n"
      "table{width:100%;border-collapse:collapse;}\n"
      "th,td{border:0.2mm solid #c9c9c9;padding:6px;vertical-align:top;}\n"
      "thead th{background:#f3f3f3;font-weight:700;}\n"
      "tbody tr:nth-child(even) td{background:#fafafa;}\n"
      "thead{display:table-header-group;}\n"
      ".xPdfTable{table-layout:fixed;width:100%;word-break:normal;overflow-wrap:anywhere;}\n"
      ".xPdfCellNumber{white-space:nowrap;}\n"
      ".xPdfNoBorder td,.xPdfNoBorder th{border:none;}\n"
      ".xPdfTextStart{text-align:right;}\n"
      ".xPdfTextEnd{text-align:left;}\n"
      ".xPdfTextCenter{text-align:center;}\n"
      "\n"
      "h1,h2,h3,h4,h5,h6{bookmark-level:none;}\n" +
      kContentsRules + "</style></head><body><p>x</p></body></html>";
  EXPECT_EQ(BuildDocumentHTML("<p>x</p>", DefaultOptions()), want);
}

// The options are chosen to change the output at each place that depends on them. The quote in the
// language must come out as &#34; inside the attribute. Turning RepeatTableHeader off leaves an
// empty line where its rule stood. With all six bookmark levels selected there is no filter, so
// the contents rules follow the blank line directly. ExtraCSS closes the style element, and the
// header and footer enclose the body.
TEST(BuildDocumentHTML, EveryPlaceholderFollowsItsOption) {
  Options o = DefaultOptions();
  o.Lang = "e\"n";
  o.Direction = "ltr";
  o.StripedRows = false;
  o.RepeatTableHeader = false;
  o.Bookmarks = true;
  o.BookmarkLevels = {1, 2, 3, 4, 5, 6};
  o.FontFamily = "Noto";
  o.FontFallbacks = {"serif"};
  o.ExtraCSS = ".x{color:red}";
  o.HeaderHTML = "<header>H</header>";
  o.FooterHTML = "<footer>F</footer>";
  const std::string want =
      "<!doctype html><html lang=\"e&#34;n\" dir=\"ltr\"><head><meta charset=\"UTF-8\"><style>\n"
      "@page { margin: 0; }\n"
      "html,body{margin:0;padding:0;}\n"
      "body{font-family:\"Noto\",\"serif\",sans-serif;font-size:11pt;"
      "line-height:1.45;direction:ltr;text-align:left;color:#1e1e1e;}\n"
      "h1,h2,h3,h4,h5,h6{margin:0 0 8px 0;page-break-after:avoid;}\n"
      "p{margin:0 0 8px 0;}\n"
      "table{width:100%;border-collapse:collapse;}\n"
      "th,td{border:0.2mm solid #c9c9c9;padding:6px;vertical-align:top;}\n"
      "thead th{background:#f3f3f3;font-weight:700;}\n"
      "tbody tr:nth-child(even) td{background:transparent;}\n"
      "\n"
      ".xPdfTable{table-layout:fixed;width:100%;word-break:normal;overflow-wrap:anywhere;}\n"
      ".xPdfCellNumber{white-space:nowrap;}\n"
      ".xPdfNoBorder td,.xPdfNoBorder th{border:none;}\n"
      ".xPdfTextStart{text-align:left;}\n"
      ".xPdfTextEnd{text-align:right;}\n"
      ".xPdfTextCenter{text-align:center;}\n"
      "\n" +
      kContentsRules + ".x{color:red}</style></head><body><header>H</header>B<footer>F</footer></body></html>";
  EXPECT_EQ(BuildDocumentHTML("B", o), want);
}

// Detection runs before the document is built, as its result has to reach both the html attributes
// and the style sheet. Options{} differs from DefaultOptions(): its rows are not striped, so the
// stripe colour is "transparent" instead of "#fafafa".
TEST(BuildDocumentHTML, EmptyOptionsWithAnEnglishBodyReadLeftToRight) {
  const std::string body = "<p>Latin letters win</p>";
  const std::string html = BuildDocumentHTML(body, ResolveDirectionByBody(body, NormalizeOptions(Options{})));
  EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\" dir=\"ltr\">"));
  EXPECT_NE(html.find("direction:ltr;text-align:left;"), std::string::npos);
  EXPECT_NE(html.find("tbody tr:nth-child(even) td{background:transparent;}"), std::string::npos);
}

// With neither bookmarks nor contents requested the body must come back byte for byte.
TEST(PrepareBodyHTML, DecoratesOnlyWhenAsked) {
  const std::string body = "<h1>A</h1><p>t</p>";
  EXPECT_EQ(PrepareBodyHTML(body, DefaultOptions()), body);

  Options bookmarks = DefaultOptions();
  bookmarks.Bookmarks = true;
  // The paragraph is untouched; only the heading gains an id and a bookmark level.
  EXPECT_EQ(PrepareBodyHTML(body, bookmarks), "<h1 id=\"xpdf-h-1\" style=\"bookmark-level:1;\">A</h1><p>t</p>");

  // Only TOC is switched on, yet the heading is still decorated, since the link "#xpdf-h-1" needs
  // that id as its target. The title is an h1 too but does not list itself, because the entries
  // are collected before it is written.
  Options toc = DefaultOptions();
  toc.TOC = true;
  toc.TOCTitle = "Contents";
  EXPECT_EQ(PrepareBodyHTML(body, toc),
            "<div class=\"xPdfTOC\"><h1 class=\"xPdfTOCTitle\" style=\"bookmark-level:1\">Contents</h1>"
            "<ul class=\"xPdfTOCList\"><li class=\"xPdfTOCItem xPdfTOCLevel1\"><a href=\"#xpdf-h-1\">A</a></li>"
            "</ul></div><div class=\"xPdfTOCBreak\" style=\"page-break-after:always;\"></div>"
            "<h1 id=\"xpdf-h-1\" style=\"bookmark-level:1;\">A</h1><p>t</p>");
}

}  // namespace
}  // namespace kelvarinth::pdf
