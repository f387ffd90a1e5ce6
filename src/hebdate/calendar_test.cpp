#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {
namespace {

std::int64_t fixedOf(const std::string& iso) {
  return FixedFromGregorian(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2)));
}

nlohmann::json loadFixture() {
  std::ifstream in(KELVARINTH_HEBCAL_FIXTURE);
  EXPECT_TRUE(in) << KELVARINTH_HEBCAL_FIXTURE;
  return nlohmann::json::parse(in);
}

TEST(CalendarTest, KnownDates) {
  struct Case {
    int y, m, d;
    HebrewDate want;
  };
  const Case cases[] = {
      {2000, 1, 1, {5760, 10, 23}},   {2024, 4, 23, {5784, 1, 15}},  {2000, 3, 21, {5760, 13, 14}},
      {2025, 6, 1, {5785, 3, 5}},     {2000, 4, 20, {5760, 1, 15}},  {2025, 10, 5, {5786, 7, 13}},
      {2000, 10, 10, {5761, 7, 11}},  {2024, 10, 3, {5785, 7, 1}},   {1752, 9, 14, {5513, 7, 6}},
      {2001, 2, 31, {5761, 12, 8}},  // past the month's end: 3 March 2001
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GregorianToJewish(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(CalendarTest, GregorianDayCountRoundTrips) {
  EXPECT_EQ(FixedFromGregorian(1, 1, 1), 1);
  EXPECT_EQ(FixedFromGregorian(1970, 1, 1), 719163);
  for (std::int64_t f = -800000; f < 1200000; f += 97) {
    const auto g = GregorianFromFixed(f);
    ASSERT_EQ(FixedFromGregorian(g.Year, g.Month, g.Day), f);
  }
}

// Every day from the calendar reform to 2400 against new years and month boundaries written
// by an independent implementation (tools/hebcal-fixture).
TEST(CalendarTest, AgreesWithTheIndependentFixtureOnEveryDay) {
  const auto fx = loadFixture();
  std::map<int, std::int64_t> newYear;
  for (const auto& [y, d] : fx["newYears"].items()) newYear[std::stoi(y)] = fixedOf(d.get<std::string>());

  for (const auto& day : fx["days"]) {
    const HebrewDate want{day[1].get<int>(), day[2].get<int>(), day[3].get<int>()};
    const auto f = fixedOf(day[0].get<std::string>());
    ASSERT_EQ(JewishFromFixed(f), want) << day.dump();
    ASSERT_EQ(FixedFromJewish(want), f) << day.dump();
  }

  const std::int64_t first = FixedFromGregorian(1752, 9, 14), last = FixedFromGregorian(2400, 12, 31);
  auto year = newYear.begin();
  while (std::next(year)->second <= first) ++year;
  for (std::int64_t f = first; f <= last; ++f) {
    if (std::next(year)->second <= f) ++year;
    const auto h = JewishFromFixed(f);
    ASSERT_EQ(h.Year, year->first) << "day " << f;
    const std::int64_t dayOfYear = f - year->second;
    if (dayOfYear == 0) {
      ASSERT_EQ((std::pair{h.Month, h.Day}), (std::pair{7, 1})) << "day " << f;
    }
    ASSERT_EQ(FixedFromJewish(h), f) << h.Year << "/" << h.Month << "/" << h.Day;
    ASSERT_GE(h.Day, 1);
    ASSERT_LE(h.Day, 30);
  }
}

TEST(CalendarTest, YearLengthsAndLeapYearsMatchTheFixture) {
  const auto fx = loadFixture();
  std::map<int, std::int64_t> newYear;
  for (const auto& [y, d] : fx["newYears"].items()) newYear[std::stoi(y)] = fixedOf(d.get<std::string>());
  for (auto it = newYear.begin(); std::next(it) != newYear.end(); ++it) {
    const auto len = std::next(it)->second - it->second;
    EXPECT_EQ(IsLeapYear(it->first), len > 380) << it->first;
    // The last day of the year is 29 Elul whatever the year's length.
    EXPECT_EQ(JewishFromFixed(std::next(it)->second - 1), (HebrewDate{it->first, 6, 29}));
  }
}

TEST(CalendarTest, HebrewBirthdaysFollowTheLastAdarAndMissingThirtiethDays) {
  // 5784 and 5787 are leap years, 5785 and 5786 common; 5785 has a 30-day Cheshvan, 5786 not.
  struct Case {
    HebrewDate birth;
    int year;
    HebrewDate want;
  };
  const Case cases[] = {
      {{5760, 13, 14}, 5785, {5785, 12, 14}},  // Adar II into a common year: Adar
      {{5760, 13, 14}, 5787, {5787, 13, 14}},  // Adar II into a leap year: Adar II
      {{5785, 12, 14}, 5784, {5784, 13, 14}},  // Adar of a common year into a leap year: Adar II
      {{5784, 12, 14}, 5785, {5785, 12, 14}},  // Adar I into a common year: Adar
      {{5784, 12, 14}, 5787, {5787, 12, 14}},  // Adar I into a leap year stays Adar I
      {{5784, 12, 30}, 5785, {5785, 1, 1}},    // 30 Adar I, and Adar has 29 days: 1 Nisan
      {{5785, 8, 30}, 5786, {5786, 9, 1}},     // 30 Cheshvan in a year of a short one: 1 Kislev
      {{5785, 8, 30}, 5785, {5785, 8, 30}},
      {{5760, 7, 1}, 5786, {5786, 7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.birth.Year << "-" << c.birth.Month << "-" << c.birth.Day << " in " << c.year);
    EXPECT_EQ(JewishFromFixed(HebrewBirthdayIn(c.birth, c.year)), c.want);
  }
  // Purim of 5784 fell on 24 March 2024, that of 5785 on 14 March 2025.
  EXPECT_EQ(GregorianFromFixed(HebrewBirthdayIn({5760, 13, 14}, 5784)), (GregorianDate{2024, 3, 24}));
  EXPECT_EQ(GregorianFromFixed(HebrewBirthdayIn({5760, 13, 14}, 5785)), (GregorianDate{2025, 3, 14}));
}

TEST(CalendarTest, EarlyAndFarDatesDoNotFail) {
  for (int y : {1, 2, 100, 1000, 1582, 1751, 9999, 999999}) {
    const auto h = GregorianToJewish(y, 6, 15);
    EXPECT_GE(h.Month, 1) << y;
    EXPECT_LE(h.Month, 13) << y;
    EXPECT_GE(h.Day, 1) << y;
    EXPECT_LE(h.Day, 30) << y;
    EXPECT_EQ(FixedFromJewish(h), FixedFromGregorian(y, 6, 15)) << y;
  }
}

}  // namespace
}  // namespace kelvarinth::hebdate
