#include "pdf/isolate.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

TEST(Isolate, ValuesOfTheOtherDirectionAndAddressesAreIsolated) {
  struct Case {
    std::string text, html;
  };
  const Case cases[] = {
      // A degree in brackets inside Hebrew: brackets and dots go with the Latin.
      {"תואר שני (M.Sc.)", "<bdi>תואר שני <bdi dir=\"ltr\">(M.Sc.)</bdi></bdi>"},
      // ... but the sentence's own full stop stays with the sentence.
      {"עבד ב-Google.", "<bdi>עבד ב-<bdi dir=\"ltr\">Google</bdi>.</bdi>"},
      {"Michael לוי", "<bdi>Michael <bdi dir=\"rtl\">לוי</bdi></bdi>"},
      {"גיל 31", "<bdi>גיל 31</bdi>"},
      {"טלפון: +972 52-765-4321, מייל dana.k@example.co.il.",
       "<bdi>טלפון: <bdi dir=\"ltr\">+972 52-765-4321</bdi>, מייל <bdi dir=\"ltr\">dana.k@example.co.il</bdi>.</bdi>"},
      {"(03) 123-4567 בבית", "<bdi><bdi dir=\"ltr\">(03) 123-4567</bdi> בבית</bdi>"},
      {"ראו (https://x.io/p) או www.example.org/a_(b)!",
       "<bdi>ראו (<bdi dir=\"ltr\">https://x.io/p</bdi>) או <bdi dir=\"ltr\">www.example.org/a_(b)</bdi>!</bdi>"},
      // Not a phone number, not an address.
      {"1234567abc", "<bdi>1234567abc</bdi>"},
      {"a@b", "<bdi>a@b</bdi>"},
      // An opening bracket without its closing one stays in the sentence.
      {"הערה (MBA", "<bdi>הערה (<bdi dir=\"ltr\">MBA</bdi></bdi>"},
      {"a<b & \"c\"", "<bdi>a&lt;b &amp; &#34;c&#34;</bdi>"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextValueHTML(c.text), c.html) << c.text;
  EXPECT_EQ(LeftToRightValueHTML("+972 52-765-4321"), "<bdi dir=\"ltr\">+972 52-765-4321</bdi>");
  EXPECT_EQ(LeftToRightValueHTML("a&b@x.io"), "<bdi dir=\"ltr\">a&amp;b@x.io</bdi>");
}

TEST(Isolate, EveryLineOfFreeTextIsAParagraphOfItsOwnDirection) {
  EXPECT_EQ(ParagraphsHTML("שורה א\r\n\r\n  Line two (B.A.) \nג\u2029ד"),
            "<p dir=\"auto\">שורה א</p><p dir=\"auto\">Line two (B.A.)</p><p dir=\"auto\">ג</p><p dir=\"auto\">ד</p>");
  EXPECT_EQ(ParagraphsHTML("מייל: a@b.io"), "<p dir=\"auto\">מייל: <bdi dir=\"ltr\">a@b.io</bdi></p>");
  EXPECT_EQ(ParagraphsHTML(" \n \r\n"), "");
}

}  // namespace
}  // namespace kelvarinth::pdf
