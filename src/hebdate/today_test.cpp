/*
 * Checks the civil day on both sides of a zone's midnight, and that an unknown zone name falls
 * back just as an empty one does.
 */
#include "hebdate/today.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::hebdate {
namespace {

TEST(TodayTest, TheDayTurnsAtMidnightOfTheZone) {
  using namespace std::chrono;
  const auto evening = sys_days{2024y / May / 1} + 20h + 30min;  // 23:30 in Jerusalem (summer time)
  const auto night = sys_days{2024y / May / 1} + 21h + 30min;    // 00:30 the next day there
  EXPECT_EQ(CivilDateIn("Asia/Jerusalem", evening), (GregorianDate{2024, 5, 1}));
  EXPECT_EQ(CivilDateIn("Asia/Jerusalem", night), (GregorianDate{2024, 5, 2}));
  // New York is five hours behind UTC in winter, so 03:00 reads 22:00 of the day before.
  EXPECT_EQ(CivilDateIn("America/New_York", sys_days{2024y / January / 1} + 3h), (GregorianDate{2023, 12, 31}));
  EXPECT_EQ(CivilDateIn("No/Such_Zone", night), CivilDateIn("", night));
}

}  // namespace
}  // namespace kelvarinth::hebdate
