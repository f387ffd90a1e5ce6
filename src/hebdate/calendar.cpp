#include <algorithm>
#include <array>

#include "hebdate/hebdate.hpp"

// Both calendars meet in a running day count (day 1 = proleptic Gregorian 1 January 1), and
// the Hebrew year is found from the molad with the four postponements. This sits under every
// age and label of every listed card, so it avoids month-by-month searches over whole years.
namespace kelvarinth::hebdate {

namespace {

constexpr std::int64_t kHebrewEpoch = -1373427;  // 1 Tishrei of year 1

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - b * floorDiv(a, b); }

constexpr bool gregorianLeap(std::int64_t y) { return floorMod(y, 4) == 0 && (floorMod(y, 100) != 0 || floorMod(y, 400) == 0); }

// Days from the epoch to the molad-based new year, with the "molad zaken" and
// "lo ADU rosh" postponements.
constexpr std::int64_t elapsedDays(std::int64_t year) {
  const std::int64_t months = floorDiv(235 * year - 234, 19);
  const std::int64_t parts = 12084 + 13753 * months;
  const std::int64_t days = 29 * months + floorDiv(parts, 25920);
  return floorMod(3 * (days + 1), 7) < 3 ? days + 1 : days;
}

// The two remaining postponements keep every year at a permitted length.
constexpr std::int64_t newYear(std::int64_t prev, std::int64_t cur, std::int64_t next) {
  std::int64_t correction = 0;
  if (next - cur == 356) {
    correction = 2;
  } else if (cur - prev == 382) {
    correction = 1;
  }
  return kHebrewEpoch + cur + correction;
}

std::int64_t newYear(std::int64_t year) {
  return newYear(elapsedDays(year - 1), elapsedDays(year), elapsedDays(year + 1));
}

bool leap(std::int64_t year) { return floorMod(7 * year + 1, 19) < 7; }

// Month lengths of a year whose length and leap state are known, in calendar order from Nisan.
std::array<int, 14> monthLengths(std::int64_t yearLength, bool isLeap) {
  std::array<int, 14> len{};
  len[1] = 30;
  len[2] = 29;
  len[3] = 30;
  len[4] = 29;
  len[5] = 30;
  len[6] = 29;
  len[7] = 30;
  len[8] = (yearLength % 10 == 5) ? 30 : 29;  // 355 or 385: a long Cheshvan
  len[9] = (yearLength % 10 == 3) ? 29 : 30;  // 353 or 383: a short Kislev
  len[10] = 29;
  len[11] = 30;
  len[12] = isLeap ? 30 : 29;
  len[13] = isLeap ? 29 : 0;
  return len;
}

}  // namespace

std::int64_t FixedFromGregorian(int year, int month, int day) {
  const std::int64_t y = year;
  const std::int64_t p = y - 1;
  std::int64_t fixed = 365 * p + floorDiv(p, 4) - floorDiv(p, 100) + floorDiv(p, 400) + floorDiv(367 * month - 362, 12);
  if (month > 2) fixed -= gregorianLeap(y) ? 1 : 2;
  return fixed + day;
}

GregorianDate GregorianFromFixed(std::int64_t fixed) {
  // Days from 0000-03-01, so that the leap day ends each 4-, 100- and 400-year cycle.
  const std::int64_t z = fixed + 305;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

bool IsLeapYear(int hebrewYear) { return leap(hebrewYear); }

HebrewDate JewishFromFixed(std::int64_t fixed) {
  // The mean year is 35975351/98496 days; the estimate lands within a year of the truth, so
  // at most two steps forward from the year before it.
  const std::int64_t approx = floorDiv((fixed - kHebrewEpoch) * 98496, 35975351) + 1;
  std::int64_t e[6];  // elapsed days of approx-2 .. approx+3
  for (int i = 0; i < 6; ++i) e[i] = elapsedDays(approx - 2 + i);
  auto ny = [&](int i) { return newYear(e[i - 1], e[i], e[i + 1]); };  // i in 1..4
  int i = 1;
  std::int64_t start = ny(1), next = ny(2);
  while (next <= fixed && i < 3) {
    ++i;
    start = next;
    next = ny(i + 1);
  }
  const std::int64_t year = approx - 2 + i;
  const auto len = monthLengths(next - start, leap(year));
  std::int64_t dayOfYear = fixed - start;
  static constexpr int kOrder[] = {7, 8, 9, 10, 11, 12, 13, 1, 2, 3, 4, 5, 6};
  for (int m : kOrder) {
    if (dayOfYear < len[m]) {
      return {static_cast<int>(year), m, static_cast<int>(dayOfYear + 1)};
    }
    dayOfYear -= len[m];
  }
  return {static_cast<int>(year), 6, static_cast<int>(dayOfYear + 29)};  // unreachable: Elul holds the rest
}

std::int64_t FixedFromJewish(const HebrewDate& d) {
  const std::int64_t start = newYear(d.Year);
  const auto len = monthLengths(newYear(d.Year + 1) - start, leap(d.Year));
  std::int64_t fixed = start + d.Day - 1;
  static constexpr int kOrder[] = {7, 8, 9, 10, 11, 12, 13, 1, 2, 3, 4, 5, 6};
  for (int m : kOrder) {
    if (m == d.Month) break;
    fixed += len[m];
  }
  return fixed;
}

std::int64_t HebrewBirthdayIn(const HebrewDate& birth, int year) {
  const bool lastAdar = birth.Month == 13 || (birth.Month == 12 && !leap(birth.Year));
  const int month = lastAdar ? (leap(year) ? 13 : 12) : birth.Month;
  return FixedFromJewish({year, month, 1}) + birth.Day - 1;
}

HebrewDate GregorianToJewish(int year, int month, int day) {
  return JewishFromFixed(FixedFromGregorian(year, month, day));
}

}  // namespace kelvarinth::hebdate
