/*
 * Checks the heading code from its small text helpers up to the finished contents block. Most
 * tests are tables of input and expected output, and the input is printed on failure. The contents
 * tests chain the functions as production code does, decorating a body first and then putting the
 * list in front, and they also cover bodies from which no list may result.
 */
#include "pdf/headings.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

// Sets Bookmarks as well, although the functions tested here read only the levels.
Options withLevels(std::vector<int> levels) {
  Options o = DefaultOptions();
  o.Bookmarks = true;
  o.BookmarkLevels = std::move(levels);
  return o;
}

TEST(DecorateHeadings, Cases) {
  // Level 4 lies outside the selected 1 to 3, so it gets "none" and no id. Rewritten tags come out
  // in lower case, while the empty H3 keeps its opening tag and only its closing tag is rewritten.
  // In the nested case just the outer h2 is decorated, and an unclosed h1 does not hide the h2
  // after it.
  const std::pair<std::string, std::string> cases[] = {
      {"<h1>A</h1><h4>B</h4>", "<h1 id=\"xpdf-h-1\" style=\"bookmark-level:1;\">A</h1><h4 style=\"bookmark-level:none;\">B</h4>"},
      {"<H2 class='t' style='color:red'>X</H2>", "<h2 class='t' style='color:red;bookmark-level:2;' id=\"xpdf-h-1\">X</h2>"},
      {"<h2><img src=x></h2><H3 class=a> \n </H3>", "<h2><img src=x></h2><H3 class=a> \n </h3>"},
      {"<h2>a<h2>b</h2>c</h2>", "<h2 id=\"xpdf-h-1\" style=\"bookmark-level:2;\">a<h2>b</h2>c</h2>"},
      {"<h1>open <h2>T</h2>", "<h1>open <h2 id=\"xpdf-h-1\" style=\"bookmark-level:2;\">T</h2>"},
      {"<h1 id=\"intro\">I</h1><h1>J</h1>",
       "<h1 id=\"intro\" style=\"bookmark-level:1;\">I</h1><h1 id=\"xpdf-h-2\" style=\"bookmark-level:1;\">J</h1>"},
      {"<h1\nclass=x>A\nB</h1>tail", "<h1\nclass=x id=\"xpdf-h-1\" style=\"bookmark-level:1;\">A\nB</h1>tail"},
      {"<h2x>no</h2x><header>h</header>", "<h2x>no</h2x><header>h</header>"},
      {"<h3 style=\"\">Z</h3>", "<h3 style=\"bookmark-level:3;\" id=\"xpdf-h-1\">Z</h3>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(decorateHeadings(in, withLevels({1, 2, 3})), want) << in;
}

TEST(IndexCloseHeading, SkipsNestedHeadingsOfTheSameLevel) {
  struct Case {
    std::string text;
    int level;
    std::ptrdiff_t want;
  };
  // "<h2x>" does not count as nested, so the first close, at 6, is the answer. In the last case
  // the tab after "<h2" does make it nested: the close at 10 ends the inner heading and the one at
  // 15 the outer.
  const Case cases[] = {
      {"a</h2>", 2, 1},          {"<h2>b</h2>c</H2>", 2, 11}, {"<h2x>b</h2>", 2, 6}, {"<h3>b</h3>", 2, -1},
      {"abc", 2, -1},            {"x<h2", 2, -1},             {"<h2\tid=a>b</h2></h2>", 2, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(indexCloseHeading(c.text, c.level), c.want) << c.text;
}

TEST(PlainHeadingText, TextOfTheParsedInnerHTML) {
  // Tags vanish without leaving a space, so "a<h2>b</h2>c" reads "abc", while white space already
  // in the text shrinks to one space.
  const std::pair<std::string, std::string> cases[] = {
      {"a<h2>b</h2>c", "abc"},
      {"  A <b>B</b>\n C ", "A B C"},
      {"x &amp; y<!-- note -->", "x & y"},
      {"<img src=x>", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(plainHeadingText(in), want) << in;
  // The final "<e" never closes, so it is dropped together with what follows.
  EXPECT_EQ(stripTagsFallback("a<b>c</b>d<e"), "acd");
}

TEST(AttrValue, QuotedSingleQuotedAndBareValues) {
  // An absent attribute and an empty one both give an empty string. The last pair shows that the
  // dot in a name is matched literally.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {" id=\"x\"", "id", "x"},     {" ID = 'y'", "id", "y"},   {" id=z>", "id", "z"},
      {" data-id=\"w\"", "id", "w"},  {" class=a", "id", ""},     {" id=\"\"", "id", ""},
      {" data.x=1", "data.x", "1"}, {" dataxx=1", "data.x", ""},
  };
  for (const auto& [attributes, name, want] : cases) EXPECT_EQ(attrValue(attributes, name), want) << attributes;
  EXPECT_EQ(ensureIDAttr(" id='k'", "new"), " id='k'");
  EXPECT_EQ(ensureIDAttr(" id=''", "a\"b"), " id='' id=\"a&#34;b\"");
}

TEST(MergeStyleAttr, AppendsKeepingQuotes) {
  // Covers a missing semicolon, a blank style value, no style at all, blank declarations and an
  // upper-case name with spaces around the equals sign. Text after the value, such as the "y", has
  // to survive.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {" style=\"a:b\"", "c:d", " style=\"a:b;c:d;\""},
      {" style='  '", " c:d; ", " style='c:d;'"},
      {" x=1", "c:d", " x=1 style=\"c:d;\""},
      {" x=1", "  ", " x=1"},
      {" STYLE = \"a:b;\" y", "c:d", " STYLE = \"a:b;c:d;\" y"},
      {" style=bare", "c:d", " style=bare style=\"c:d;\""},
  };
  for (const auto& [attributes, declarations, want] : cases) {
    EXPECT_EQ(mergeStyleAttr(attributes, declarations), want) << attributes;
  }
}

TEST(PrependTOCHTML, ContentsBlockLinksToHeadingIDs) {
  Options o = withLevels({1, 2});
  o.TOC = true;
  o.TOCTitle = "A&B";
  // The h1 keeps "intro" but still takes number 1, so the h2 is linked as "xpdf-h-2". The h3 is
  // not selected and stays out of the list.
  const std::string body = decorateHeadings("<h1 id=\"intro\">In &amp; out</h1><h2>Two</h2><h3>Three</h3>", o);
  EXPECT_EQ(prependTOCHTML(body, o),
            "<div class=\"xPdfTOC\"><h1 class=\"xPdfTOCTitle\" style=\"bookmark-level:1\">A&amp;B</h1>"
            "<ul class=\"xPdfTOCList\">"
            "<li class=\"xPdfTOCItem xPdfTOCLevel1\"><a href=\"#intro\">In &amp; out</a></li>"
            "<li class=\"xPdfTOCItem xPdfTOCLevel2\"><a href=\"#xpdf-h-2\">Two</a></li>"
            "</ul></div><div class=\"xPdfTOCBreak\" style=\"page-break-after:always;\"></div>" +
                body);
}

TEST(PrependTOCHTML, NoQualifyingHeadingMeansNoContents) {
  Options o = withLevels({1});
  o.TOC = true;
  // Each body fails for its own reason: headings without text, a level that is not selected, no id
  // because the body was not decorated, and no heading at all.
  for (const std::string body : {"<h1> </h1><h1><img src=x></h1>", "<h2 id=a>A</h2>", "<h1>no id</h1>", "<p>x</p>"}) {
    EXPECT_EQ(prependTOCHTML(body, o), body);
  }
}

}  // namespace
}  // namespace kelvarinth::pdf
