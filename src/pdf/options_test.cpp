/*
 * Checks how partial settings records are completed and which page sizes and CSS come out of them.
 * Tables of cases run through NormalizeOptions, while the CSS functions get their records
 * directly. A failed EXPECT does not end its test, so the remaining rows still run.
 */
#include "pdf/options.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

// The defaults hold non-empty texts, so passing them in counts as giving a language and a
// direction, and both flags turn on. A second pass must then change nothing.
TEST(NormalizeOptions, DefaultsRecordOnlyGainsGivenFlagsAndTheContentsTitle) {
  Options expected = DefaultOptions();
  expected.LangGiven = true;
  expected.DirectionGiven = true;
  expected.TOCTitle = "תוכן עניינים";
  const Options once = NormalizeOptions(DefaultOptions());
  EXPECT_EQ(once, expected);
  EXPECT_EQ(NormalizeOptions(once), once);
}

// An empty record has its switches off, while the defaults turn RepeatTableHeader and StripedRows
// on; the last two checks hold that the caller's false wins.
TEST(NormalizeOptions, EmptyRecordGetsDefaultsButKeepsItsSwitches) {
  const Options o = NormalizeOptions(Options{});
  EXPECT_EQ(o.Title, "report");
  EXPECT_EQ(o.Lang, "he");
  EXPECT_EQ(o.Direction, "rtl");
  EXPECT_FALSE(o.LangGiven);
  EXPECT_FALSE(o.DirectionGiven);
  EXPECT_EQ(o.PageSize, "A4");
  EXPECT_EQ(o.Orientation, "P");
  EXPECT_EQ(o.MarginLeft, 12);
  EXPECT_EQ(o.MarginBottom, 12);
  EXPECT_EQ(o.FontFamily, "Arial");
  EXPECT_EQ(o.FontFallbacks, (std::vector<std::string>{"Arial", "Tahoma", "DejaVu Sans", "sans-serif"}));
  EXPECT_EQ(o.BookmarkLevels, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(o.RepeatTableHeader);
  EXPECT_FALSE(o.StripedRows);
}

// An empty language becomes he before any fallback, so the " LTR" row stays Hebrew. A blank one is
// trimmed away later and then follows the direction: " RTL " is not spelled exactly rtl, which
// gives en, though the direction itself still cleans up to rtl.
TEST(NormalizeOptions, LanguageAndDirection) {
  struct Case {
    std::string lang, direction, wantLang, wantDirection;
    bool langGiven, directionGiven;
  };
  const Case cases[] = {
      {"", "", "he", "rtl", false, false},
      {"en", "", "en", "rtl", true, false},
      {"  ", " RTL ", "en", "rtl", true, true},  // the language looks at the direction as spelled
      {"  ", "rtl", "he", "rtl", true, true},
      {" EN ", "sideways", "en", "ltr", true, true},
      {"He", "up", "he", "rtl", true, true},
      {"", " LTR", "he", "ltr", false, true},
  };
  for (const auto& c : cases) {
    Options given;
    given.Lang = c.lang;
    given.Direction = c.direction;
    const Options o = NormalizeOptions(given);
    EXPECT_EQ(o.Lang, c.wantLang) << "lang '" << c.lang << "' direction '" << c.direction << "'";
    EXPECT_EQ(o.Direction, c.wantDirection) << "lang '" << c.lang << "' direction '" << c.direction << "'";
    EXPECT_EQ(o.LangGiven, c.langGiven);
    EXPECT_EQ(o.DirectionGiven, c.directionGiven);
  }
}

// One record is reused and gathers fields, so later checks see earlier settings. A title keeps its
// outer spaces unless it is blank, whereas the contents title is trimmed.
TEST(NormalizeOptions, TextFields) {
  Options given;
  given.Title = "   ";
  EXPECT_EQ(NormalizeOptions(given).Title, "report");
  given.Title = " A ";
  EXPECT_EQ(NormalizeOptions(given).Title, " A ");

  given.TOCTitle = "  Contents \n";
  EXPECT_EQ(NormalizeOptions(given).TOCTitle, "Contents");
  given.TOCTitle = " \t";
  given.Lang = "en";
  EXPECT_EQ(NormalizeOptions(given).TOCTitle, "Table of Contents");

  // The page size is trimmed but keeps its case, since pageSize folds case itself.
  given.FontFamily = "  Frank Ruehl ";
  given.PageSize = " a5 ";
  const Options o = NormalizeOptions(given);
  EXPECT_EQ(o.FontFamily, "Frank Ruehl");
  EXPECT_EQ(o.PageSize, "a5");
}

TEST(NormalizeOptions, Orientation) {
  const std::pair<std::string, std::string> cases[] = {
      {"L", "L"}, {" landscape ", "L"}, {"Horizontal", "L"}, {"רוחב", "L"}, {" לרוחב", "L"},
      {"", "P"},  {"portrait", "P"},    {"sideways", "P"},   {"LL", "P"},
  };
  for (const auto& [word, want] : cases) {
    Options given;
    given.Orientation = word;
    EXPECT_EQ(NormalizeOptions(given).Orientation, want) << word;
  }
}

TEST(NormalizeOptions, BookmarkLevelsAndMargins) {
  const std::pair<std::vector<int>, std::vector<int>> cases[] = {
      {{7, 0, 2, 2}, {2}}, {{9}, {1, 2, 3}}, {{}, {1, 2, 3}}, {{3, 1, 3, 6}, {3, 1, 6}}, {{-1, 4}, {4}},
  };
  for (const auto& [levels, want] : cases) {
    Options given;
    given.BookmarkLevels = levels;
    EXPECT_EQ(NormalizeOptions(given).BookmarkLevels, want);
  }
  Options given;
  given.MarginTop = 5;
  given.MarginLeft = -3;
  const Options o = NormalizeOptions(given);
  EXPECT_EQ(o.MarginTop, 5);
  EXPECT_EQ(o.MarginLeft, -3);
  EXPECT_EQ(o.MarginRight, 12);
}

// Exact comparison of doubles works because the sizes are the same literals, swapped at most and
// never computed.
TEST(PageSize, NamesAndOrientation) {
  struct Case {
    std::string name, orientation;
    double width, height;
  };
  const Case cases[] = {
      {"a3", "Landscape", 1190.55, 841.89}, {"A3", "P", 841.89, 1190.55}, {"A4", "P", 595.28, 841.89},
      {"a5", "P", 419.53, 595.28},          {"Letter", "l", 792, 612},    {"B5", "P", 595.28, 841.89},
      {"", "", 595.28, 841.89},
  };
  for (const auto& c : cases) {
    Options given;
    given.PageSize = c.name;
    given.Orientation = c.orientation;
    const PageBox box = pageSize(NormalizeOptions(given));
    EXPECT_EQ(box.Width, c.width) << c.name << " " << c.orientation;
    EXPECT_EQ(box.Height, c.height) << c.name << " " << c.orientation;
  }
}

TEST(CssFontStack, QuotesDeduplicatesAndEndsWithTheGenericName) {
  EXPECT_EQ(cssFontStack(DefaultOptions()), "\"Arial\",\"Tahoma\",\"DejaVu Sans\",\"sans-serif\",sans-serif");
  // The family and its first fallback differ just in case and outer spaces, so one entry remains.
  // Blank names vanish, and ARIAL is kept over arial because it comes first.
  Options o;
  o.FontFamily = " My \"Font\" ";
  o.FontFallbacks = {"my \"font\"", "", "  ", "ARIAL", "arial"};
  EXPECT_EQ(cssFontStack(o), "\"My Font\",\"ARIAL\",sans-serif");
}

// These records skip NormalizeOptions, so the levels arrive as written; {5, 2} shows that
// selectors come out in ascending order whatever order was given.
TEST(BookmarkFilterCSS, Rules) {
  struct Case {
    bool bookmarks, toc;
    std::vector<int> levels;
    std::string want;
  };
  const Case cases[] = {
      {false, false, {1, 2, 3}, "h1,h2,h3,h4,h5,h6{bookmark-level:none;}"},
      {true, false, {1, 2, 3}, "h4,h5,h6{bookmark-level:none;}"},
      {false, true, {5, 2}, "h1,h3,h4,h6{bookmark-level:none;}"},
      {true, true, {1, 2, 3, 4, 5, 6}, ""},
  };
  for (const auto& c : cases) {
    Options o;
    o.Bookmarks = c.bookmarks;
    o.TOC = c.toc;
    o.BookmarkLevels = c.levels;
    EXPECT_EQ(bookmarkFilterCSS(o), c.want);
  }
}

}  // namespace
}  // namespace kelvarinth::pdf
