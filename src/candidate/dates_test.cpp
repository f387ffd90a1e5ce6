/*
 * Pins how birth date text is read and what is derived from it: the two ages, the Hebrew label and
 * the Hebrew date stored on a card. Each age case brings its own day through TodayOf, so the
 * results do not move with the clock. The last test holds apart what fillHebrewBirth may overwrite
 * and what enrich must keep.
 */
#include "candidate/dates.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::candidate {
namespace {

TEST(DatesTest, ParseISO) {
  struct Case {
    const char* text;
    std::optional<hebdate::GregorianDate> want;
  };
  // Outer white space goes before the fixed places are counted, no-break spaces included. A sign
  // takes one of its part's places: "+200" is year 200, and in "2000--1-01" the month reads "-1",
  // which fails the range 1-12.
  const Case cases[] = {
      {"2000-01-01", hebdate::GregorianDate{2000, 1, 1}},
      {"  2000-01-01  ", hebdate::GregorianDate{2000, 1, 1}},
      {"\xC2\xA0" "2000-01-01\xE2\x80\xAF", hebdate::GregorianDate{2000, 1, 1}},
      {"2000-01-01T08:00", hebdate::GregorianDate{2000, 1, 1}},
      {"2000-02-31", hebdate::GregorianDate{2000, 2, 31}},  // counted on later
      {"+200-01-01", hebdate::GregorianDate{200, 1, 1}},
      {"2000-1-1", std::nullopt},
      {"01/01/2000", std::nullopt},
      {"2000-13-01", std::nullopt},
      {"2000-00-10", std::nullopt},
      {"2000-01-32", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2000-01-0x", std::nullopt},
      {"2000--1-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseISO(c.text), c.want) << c.text;
}

TEST(DatesTest, AgesOnFixedDays) {
  struct Case {
    const char* birth;
    hebdate::GregorianDate today;
    std::int64_t age, hebrewAge;
  };
  // The two ages turn on different days. From 15 Nisan 5760 the year difference in 5786 is 26, but
  // the Hebrew age stays 25 until 15 Nisan comes round on 2 April 2026, when the Gregorian
  // birthday of 20 April is still ahead.
  const Case cases[] = {
      {"2000-01-01", {2025, 6, 1}, 25, 25},
      {"2000-04-20", {2025, 10, 5}, 25, 25},   // 15 Nisan 5760 on 13 Tishrei 5786
      {"2000-04-20", {2026, 4, 1}, 25, 25},    // 14 Nisan 5786: the day before the Hebrew birthday
      {"2000-04-20", {2026, 4, 2}, 25, 26},    // 15 Nisan 5786
      {"2000-10-10", {2025, 10, 5}, 24, 25},   // 11 Tishrei 5761 on 13 Tishrei 5786
      {"2000-10-10", {2025, 10, 10}, 25, 25},
      {"2030-01-01", {2025, 6, 1}, 0, 0},      // not born yet
      {"2000-1-1", {2025, 6, 1}, 0, 0},
      {"01/01/2000", {2025, 6, 1}, 0, 0},
      {"2001-02-31", {2026, 3, 2}, 24, 25},    // 3 March 2001, the day before its birthday
      {"2001-02-31", {2026, 3, 3}, 25, 25},
  };
  for (const auto& c : cases) {
    const Today today = TodayOf(c.today);
    EXPECT_EQ(AgeFromBirthDate(c.birth, today), c.age) << c.birth << " on " << c.today.Year << "-" << c.today.Month;
    EXPECT_EQ(HebrewAgeFromBirthDate(c.birth, today), c.hebrewAge) << c.birth << " on " << c.today.Year << "-"
                                                                    << c.today.Month << "-" << c.today.Day;
  }
}

TEST(DatesTest, HebrewLabel) {
  EXPECT_EQ(HebrewFromBirthDate("2000-01-01"), "כ״ג בטֵבֵת ה'תש״ס");
  EXPECT_EQ(HebrewFromBirthDate("2000-03-21"), "י״ד באַדָר ב׳ ה'תש״ס");
  // A birth date that the age cases count as not yet born still gets a label, since no "today"
  // takes part in making it.
  EXPECT_EQ(HebrewFromBirthDate("2030-01-01").empty(), false);
  EXPECT_EQ(HebrewFromBirthDate("2000-1-1"), "");
  EXPECT_EQ(HebrewFromBirthDate("0001-01-01").empty(), false);  // long before 1752: any answer, no failure
}

TEST(DatesTest, FillAndEnrichKeepATypedHebrewDateWithoutAGregorianOne) {
  const Today today = TodayOf({2025, 6, 1});
  // An empty date and an unreadable one must behave alike: with nothing to convert, neither call
  // may clear the typed Hebrew date.
  for (const char* birth : {"", "01/01/2000"}) {
    Candidate c;
    c.BirthDate = birth;
    c.BirthHY = 5750;
    c.BirthHM = 3;
    c.BirthHD = 7;
    fillHebrewBirth(c);
    enrich(c, today);
    EXPECT_EQ((std::tuple{c.BirthHY, c.BirthHM, c.BirthHD}), (std::tuple{5750, 3, 7})) << birth;
    EXPECT_EQ(c.Age, 0);
    EXPECT_EQ(c.HebrewAge, 0);
    EXPECT_EQ(c.HebrewBirthLabel, "");
  }

  Candidate typed;
  typed.BirthDate = "2000-01-01";
  typed.BirthHY = 5750;
  typed.BirthHM = 3;
  typed.BirthHD = 7;
  // enrich changes its argument, so it gets a copy; typed must still hold 5750 when
  // fillHebrewBirth is tried on it below.
  Candidate enriched = typed;
  enrich(enriched, today);  // a stored Hebrew year stays on read
  EXPECT_EQ((std::tuple{enriched.BirthHY, enriched.BirthHM, enriched.BirthHD}), (std::tuple{5750, 3, 7}));
  EXPECT_EQ(enriched.Age, 25);
  fillHebrewBirth(typed);  // but a save takes the Gregorian date's
  EXPECT_EQ((std::tuple{typed.BirthHY, typed.BirthHM, typed.BirthHD}), (std::tuple{5760, 10, 23}));

  Candidate blank;
  blank.BirthDate = "2000-01-01";
  enrich(blank, today);
  // With no Hebrew year stored, enrich fills in 23 Tevet 5760; the month is 10 because months
  // count from Nisan as 1.
  EXPECT_EQ((std::tuple{blank.BirthHY, blank.BirthHM, blank.BirthHD}), (std::tuple{5760, 10, 23}));
}

}  // namespace
}  // namespace kelvarinth::candidate
