/*
 * Compares the exact strings given for numerals, years and month names, so the punctuation mark
 * and its place count as much as the letters.
 */
#include <gtest/gtest.h>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {
namespace {

TEST(NamesTest, Numerals) {
  struct Case {
    std::int64_t n;
    const char* want;
  };
  // 760 splits into 400, 300 and 60, so three letters with gershayim before the last; 1001 takes a
  // geresh after each of its two parts.
  const Case cases[] = {
      {1, "א׳"},   {10, "י׳"},   {15, "ט״ו"},  {16, "ט״ז"},  {23, "כ״ג"},  {30, "ל׳"},  {115, "קט״ו"},
      {400, "ת׳"}, {800, "ת״ת"}, {999, "תתקצ״ט"}, {760, "תש״ס"}, {1001, "א׳א׳"}, {5785, "תשפ״ה"}, {0, ""},
      {-3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToHebrewLetters(c.n), c.want) << c.n;
}

TEST(NamesTest, Years) {
  EXPECT_EQ(YearToHebrewLetters(5760), "תש״ס");
  EXPECT_EQ(YearToHebrewLetters(5785), "תשפ״ה");
  EXPECT_EQ(YearToHebrewLetters(5800), "ת״ת");
  EXPECT_EQ(YearToHebrewLetters(6001), "ו׳א׳");
}

TEST(NamesTest, MonthNamesFollowTheLeapYear) {
  // 5784 is a leap year, 5785 is not.
  EXPECT_EQ(MonthNameHe(5785, 1), "נִיסָן");
  EXPECT_EQ(MonthNameHe(5785, 7), "תִשְׁרֵי");
  EXPECT_EQ(MonthNameHe(5785, 12), "אַדָר");
  EXPECT_EQ(MonthNameHe(5785, 13), "אַדָר");
  EXPECT_EQ(MonthNameHe(5784, 12), "אַדָר א׳");
  EXPECT_EQ(MonthNameHe(5784, 13), "אַדָר ב׳");
  EXPECT_EQ(MonthNameHe(5784, 0), "");
  EXPECT_EQ(MonthNameHe(5784, 14), "");
}

}  // namespace
}  // namespace kelvarinth::hebdate
