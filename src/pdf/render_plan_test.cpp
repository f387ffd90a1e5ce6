/*
 * Checks the plan by its HTML, its numbers and its callbacks, without laying out a page. Each test
 * builds options, calls planRender and compares fragments of the document text, so the expected
 * strings depend on the exact CSS and attribute order the builder emits. The cases cover fonts,
 * geometry, the choice of text rewrite, the outline and the lifting of photos. Bodies with photos
 * have to stay alive as long as the job, because its fetch callback reads from them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pdf/render.hpp"
#include "temp_home.hpp"

namespace kelvarinth::pdf {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlanRender, EmbeddedFontHebrewInVisualOrderAndPageGeometry) {
  // The vowel points are dropped and the Hebrew letters reversed, while the Latin word keeps its
  // order.
  const RenderJob job = planRender("<p>שָׁלוֹם world</p>", DefaultOptions());
  EXPECT_TRUE(contains(job.html, ".xPdfTOCLevel3{margin-inline-start:2em;}\n"
                                 "@font-face{font-family:\"HePDF\";src:url(\"fonts/NotoSansHebrew-Regular.ttf\")}\n"
                                 "</style></head><body><p>םולש world</p></body></html>"));
  EXPECT_TRUE(contains(job.html, "body{font-family:\"HePDF\",\"Noto Sans Hebrew\",\"Arial\",\"sans-serif\",sans-serif;"));
  EXPECT_EQ(job.conversion.fallbackFonts,
            (std::vector<std::string>{"fonts/NotoSansHebrew-Regular.ttf", "fonts/NotoSans-Regular.ttf"}));
  ASSERT_TRUE(job.conversion.assets);
  // The exact size shows that the real font bytes come back; a missing asset would turn into an
  // empty string and give 0.
  EXPECT_EQ(job.conversion.assets("fonts/NotoSansHebrew-Regular.ttf").value_or("").size(), 26892u);
  EXPECT_TRUE(job.conversion.assets("fonts/NotoSans-Regular.ttf").has_value());
  EXPECT_FALSE(job.conversion.assets("fonts/missing.ttf").has_value());
  EXPECT_TRUE(job.conversion.allowFileAccess);

  // The default margin is 12 mm, about 34.02 points, which leaves roughly 527.25 of the 595.28
  // points of width.
  const double margin = 12 * 72 / 25.4;
  EXPECT_DOUBLE_EQ(job.document.pageWidth, 595.28);
  EXPECT_DOUBLE_EQ(job.document.pageHeight, 841.89);
  EXPECT_DOUBLE_EQ(job.document.marginLeft, margin);
  EXPECT_DOUBLE_EQ(job.document.marginTop, margin);
  EXPECT_DOUBLE_EQ(job.conversion.contentWidth, 595.28 - 2 * margin);
  EXPECT_DOUBLE_EQ(job.conversion.contentHeight, 841.89 - 2 * margin);
  EXPECT_EQ(job.document.title, "report");
  EXPECT_FALSE(job.document.outline);
}

TEST(PlanRender, MarginsThatLeaveLessThanAnInchUseMostOfThePage) {
  Options o = DefaultOptions();
  o.PageSize = "a5";
  o.MarginLeft = o.MarginRight = o.MarginTop = o.MarginBottom = 100;
  const RenderJob job = planRender("<p>x</p>", o);
  EXPECT_DOUBLE_EQ(job.conversion.contentWidth, 0.85 * 419.53);
  // Here the margins leave 595.28 - 566.93 = 28.35 points, positive but still under 72, so the
  // height is replaced as well.
  EXPECT_DOUBLE_EQ(job.conversion.contentHeight, 0.85 * 595.28);

  o.PageSize = "A3";
  o.Orientation = "landscape";
  o.MarginLeft = 10;
  o.MarginRight = 20;
  const RenderJob landscape = planRender("<p>x</p>", o);
  EXPECT_DOUBLE_EQ(landscape.document.pageWidth, 1190.55);
  // Left and right differ, 10 and 20 mm, so counting one margin twice would show. With 85.04
  // points gone the width stays far above the limit and is used as computed.
  EXPECT_DOUBLE_EQ(landscape.conversion.contentWidth, 1190.55 - 30 * 72 / 25.4);
}

TEST(PlanRender, FontFileReplacesTheEmbeddedFaceOnlyWhenItExists) {
  testsupport::TempHome home;
  const std::filesystem::path dir = home.Root();
  // On a POSIX system the backslash is part of the file name. It shows that the CSS path is
  // rewritten with slashes while the fallback list keeps the path exactly as given.
  std::ofstream(dir / "my\\face.ttf") << "not really a font";
  Options o = DefaultOptions();
  o.FontFile = (dir / "my\\face.ttf").string();
  const RenderJob job = planRender("<p>א</p>", o);
  EXPECT_TRUE(contains(job.html, "@font-face{font-family:\"HePDF\";src:url(\"" + dir.string() + "/my/face.ttf\")}\n"));
  EXPECT_EQ(job.conversion.fallbackFonts.front(), o.FontFile);

  // A path that does not exist must change both places back to the embedded font, the face rule
  // and the first fallback.
  o.FontFile = (dir / "missing.ttf").string();
  const RenderJob fallback = planRender("<p>א</p>", o);
  EXPECT_TRUE(contains(fallback.html, "src:url(\"fonts/NotoSansHebrew-Regular.ttf\")"));
  EXPECT_EQ(fallback.conversion.fallbackFonts.front(), "fonts/NotoSansHebrew-Regular.ttf");
}

TEST(PlanRender, DirectionPicksTheTextRewrite) {
  Options o;  // nothing given: the body decides
  // Hebrew header and footer around an English body show that the body alone decides: they lose
  // their marks but are not reversed. The accent on the e is a combining mark and is dropped as
  // well.
  o.HeaderHTML = "<p>ראש e\u0301</p>";
  o.FooterHTML = "<p>סוף</p>";
  o.TOC = true;
  const RenderJob english = planRender("<h1>Intro e\u0301</h1><p>Plain English text</p>", o);
  EXPECT_EQ(english.options.Direction, "ltr");
  EXPECT_TRUE(contains(english.html, "<html lang=\"en\" dir=\"ltr\">"));
  EXPECT_TRUE(contains(english.html, "<body><p>ראש e</p>"));  // marks gone, letters in stored order
  EXPECT_TRUE(contains(english.html, ">Table of Contents</h1>"));
  EXPECT_TRUE(contains(english.html, "<h1 id=\"xpdf-h-1\" style=\"bookmark-level:1;\">Intro e</h1>"));
  EXPECT_TRUE(contains(english.html, "<p>סוף</p></body>"));

  // The same options are used again, so nothing but the body changes the direction, the language
  // of the contents title and the order of the header's letters.
  const RenderJob hebrew = planRender("<h1>פתיחה</h1><p>טקסט עברי</p>", o);
  EXPECT_EQ(hebrew.options.Direction, "rtl");
  EXPECT_TRUE(contains(hebrew.html, "<body><p>שאר e</p>"));
  // Each Hebrew word is reversed in its place, and the space between two of them becomes a
  // non-breaking one.
  EXPECT_TRUE(contains(hebrew.html, ">ןכות&nbsp;םיניינע</h1>"));
  EXPECT_TRUE(contains(hebrew.html, "<p>טסקט&nbsp;ירבע</p><p>ףוס</p></body>"));
}

TEST(PlanRender, BookmarksSwitchTheOutlineOn) {
  Options o = DefaultOptions();
  o.Bookmarks = true;
  o.Title = " Card ";
  const RenderJob job = planRender("<h2>A</h2>", o);
  EXPECT_TRUE(job.document.outline);
  // The spaces around the title survive, so it reaches the document untrimmed.
  EXPECT_EQ(job.document.title, " Card ");
  EXPECT_TRUE(contains(job.html, "h4,h5,h6{bookmark-level:none;}\n"));
  // The level comes from the tag, not from the position: an h2 is level 2 even as the first
  // heading.
  EXPECT_TRUE(contains(job.html, "<h2 id=\"xpdf-h-1\" style=\"bookmark-level:2;\">A</h2>"));
}

}  // namespace
}  // namespace kelvarinth::pdf

namespace kelvarinth::pdf {
namespace {

TEST(PlanRender, PhotosAreLiftedOutOfTheMarkupAndReadFromTheBody) {
  const std::string photo(3000, 'A');  // base64 of 2250 zero bytes
  // The first URL is 3023 characters long and is lifted. The second has 26, under the limit of
  // 256, and stays although its attribute matches in upper case and single quotes.
  const std::string body = "<p>א</p><img src=\"data:image/jpeg;base64," + photo + "\"><img SRC='data:image/png;base64,QUJD'>";
  const RenderJob job = planRender(body, DefaultOptions());
  EXPECT_FALSE(contains(job.html, photo)) << "the long data URL is not copied into the document";
  EXPECT_TRUE(contains(job.html, "src=\"kelvarinth-lifted:0\""));
  EXPECT_TRUE(contains(job.html, "data:image/png;base64,QUJD")) << "a short one stays";
  ASSERT_TRUE(job.conversion.fetch);
  EXPECT_EQ(job.conversion.fetch("kelvarinth-lifted:0"), std::string(2250, '\0'));
  // One index past the only photo, one reference without a number and one URL of another scheme:
  // each must be declined.
  for (const char* url : {"kelvarinth-lifted:1", "kelvarinth-lifted:x", "fonts/NotoSans-Regular.ttf"}) {
    EXPECT_FALSE(job.conversion.fetch(url).has_value()) << url;
  }
}

}  // namespace
}  // namespace kelvarinth::pdf
