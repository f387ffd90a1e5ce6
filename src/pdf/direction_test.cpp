/*
 * Pins down how a document's reading direction is derived from its HTML. The tests follow the
 * code's own path: stripTags reduces markup to text, DetectDirection counts the letters in that
 * text, and ResolveDirectionByBody decides whether counting happens at all.
 */
#include "pdf/direction.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

TEST(StripTags, TagsBecomeSpacesAndReferencesAreDecoded) {
  // In the first case the line break and the three tags each turn into one space, which is why
  // three spaces stand before the x.
  const std::pair<std::string, std::string> cases[] = {
      {"<p>a&amp;b</p>\n<br\n/>x", " a&b   x"},
      {"a&nbsp;b\u2003c", "a b c"},
      {"&#x5D0;&#1489;", "אב"},
      {"&lt;b&gt; stays", "<b> stays"},  // decoded after the tags went, so it is text
      {"a < b", "a < b"},                // no closing bracket: not a tag
      {"<a title='x>y'>z", " y'>z"},     // a tag ends at the first ">"
      {"&amp", "&"},
  };
  for (const auto& [html, want] : cases) EXPECT_EQ(stripTags(html), want) << html;
}

TEST(DetectDirection, CountsHebrewAgainstLatin) {
  struct Case {
    std::string html, fallbackDirection, fallbackLang;
    DirectionAndLang want;
  };
  // Four Hebrew letters beat three Latin ones but lose to the five of "world". "ab אב" ties at two
  // each, so the fallback direction "rtl" applies and its empty language becomes "he".
  const Case cases[] = {
      {"<p>שלום abc</p>", "", "", {"rtl", "he"}},
      {"<p>שלום world</p>", "rtl", "he", {"ltr", "en"}},
      {"<div title='abcdefgh'>שלום</div>", "ltr", "en", {"rtl", "he"}},  // attributes are not text
      {"&#1488;&#1489;x", "", "", {"rtl", "he"}},
      {"ab אב", "rtl", "", {"rtl", "he"}},
      {"12 34", "", "", {"ltr", "en"}},
      {"", "ltr", "he", {"ltr", "he"}},
      {"Ωλ", "rtl", "fr", {"rtl", "fr"}},  // Greek letters count for neither side
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectDirection(c.html, c.fallbackDirection, c.fallbackLang), c.want) << c.html;
  }
}

TEST(ResolveDirectionByBody, InspectsTheBodyOnlyWhenNothingWasGiven) {
  const std::string english = "<p>An English letter</p>";
  // Empty options normalise to "rtl", so "ltr" here can come only from the letters of the body.
  const Options detected = ResolveDirectionByBody(english, NormalizeOptions(Options{}));
  EXPECT_EQ(detected.Direction, "ltr");
  EXPECT_EQ(detected.Lang, "en");

  Options langOnly;
  langOnly.Lang = "en";
  const Options kept = ResolveDirectionByBody(english, NormalizeOptions(langOnly));
  // Giving the language alone is enough to stop detection, so the default direction stays although
  // the body is English.
  EXPECT_EQ(kept.Direction, "rtl");
  EXPECT_EQ(kept.Lang, "en");

  Options directionOnly;
  directionOnly.Direction = "rtl";
  EXPECT_EQ(ResolveDirectionByBody(english, NormalizeOptions(directionOnly)).Direction, "rtl");

  // A tie keeps the normalised values.
  EXPECT_EQ(ResolveDirectionByBody("<p>123</p>", NormalizeOptions(Options{})).Direction, "rtl");
}

}  // namespace
}  // namespace kelvarinth::pdf
