/*
 * Feeds typed Hebrew dates to ParseHebrewDate and compares the year, month and day it returns. One
 * table holds spellings that must be read, another texts that must give nothing, and a last case
 * carries a parsed date through the fixed day count to a Gregorian one.
 */
#include <gtest/gtest.h>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {
namespace {

TEST(ParseHebrewDateTest, FormsPeopleWrite) {
  struct Case {
    const char* text;
    HebrewDate want;
  };
  const Case cases[] = {
      {"ה׳ באייר תשנ״ח", {5758, 2, 5}},
      {"ה' אייר תשנ\"ח", {5758, 2, 5}},
      {"ה׳ בְּאִיָיר תשנ״ח", {5758, 2, 5}},        // with points
      {"כ\"ט חשון ה'תשס\"א", {5761, 8, 29}},       // thousands written out
      {"ט״ו בשבט תשנ״ח", {5758, 11, 15}},
      {"א' במנחם אב תש\"ס", {5760, 5, 1}},         // a month of two words
      {"י\"ד אדר ב' תשפ\"ד", {5784, 13, 14}},
      {"י\"ד באדר א תשפ\"ד", {5784, 12, 14}},
      {"י\"ד באדר תשפ\"ד", {5784, 13, 14}},        // plain Adar of a leap year
      {"יד אדר תשפה", {5785, 12, 14}},             // no marks at all
      {"ל' בכסלו, תשפ\"ה", {5785, 9, 30}},
  };
  for (const auto& c : cases) {
    const auto got = ParseHebrewDate(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseHebrewDateTest, RefusesWhatIsNoDate) {
  // The texts fail at different steps: too few words, an unknown month, Adar II in a common year,
  // a word left after the year. 30 Tevet has the right shape, but Tevet has 29 days, so converting
  // to a fixed day and back gives another date.
  for (const char* text : {"", "05/05/1998", "ה׳ באייר", "ה׳ בכלום תשנ״ח", "ל' בטבת תשפ\"ה", "ל' באייר תשנ\"ח",
                           "י\"ד אדר ב' תשפ\"ה", "ה׳ באייר תשנ״ח ועוד", "שלום עולם ומלואו"}) {
    EXPECT_FALSE(ParseHebrewDate(text).has_value()) << text;
  }
}

TEST(ParseHebrewDateTest, AgreesWithTheCalendar) {
  // 1 May 1998 is 5 Iyyar 5758.
  const auto d = ParseHebrewDate("ה׳ באייר תשנ״ח");
  ASSERT_TRUE(d);
  EXPECT_EQ(GregorianFromFixed(FixedFromJewish(*d)), (GregorianDate{1998, 5, 1}));
}

}  // namespace
}  // namespace kelvarinth::hebdate
