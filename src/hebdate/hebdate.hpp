#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarinth::hebdate {

struct GregorianDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  bool operator==(const GregorianDate&) const = default;
};

// Months are numbered from Nisan (1); Tishrei is 7; in a leap year 12 is Adar I and 13 Adar II.
struct HebrewDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  bool operator==(const HebrewDate&) const = default;
};

// Days since the proleptic Gregorian 1 January of year 1 (that day is 1). A day or month past
// the end counts on into the next month (2001-02-31 is 2001-03-03).
std::int64_t FixedFromGregorian(int year, int month, int day);
GregorianDate GregorianFromFixed(std::int64_t fixed);

bool IsLeapYear(int hebrewYear);
HebrewDate GregorianToJewish(int year, int month, int day);
HebrewDate JewishFromFixed(std::int64_t fixed);
std::int64_t FixedFromJewish(const HebrewDate& d);

// The day (fixed) on which a person born on `birth` has the Hebrew birthday in `year`. Adar of
// a common year and Adar II of a leap year are each "the last Adar", so a birth in either falls
// in the last Adar of the year asked; Adar I of a leap year stays the twelfth month. A 30th day
// that the month lacks that year becomes the 1st of the next month.
std::int64_t HebrewBirthdayIn(const HebrewDate& birth, int year);

// The calendar day that the clock shows now in the named zone (the local zone when the name
// is empty or unknown), in the Hebrew calendar.
HebrewDate TodayJewish(std::string_view zoneName);

// The month's name with vowel points; month 13 of a common year is taken as 12.
std::string MonthNameHe(int year, int month);
// Hebrew numerals with geresh / gershayim; 15 and 16 as ט״ו and ט״ז.
std::string NumberToHebrewLetters(std::int64_t n);
// Years 5000-5999 without the thousands (5785 is תשפ״ה).
std::string YearToHebrewLetters(std::int64_t year);

// Reads a date as people write it: "ה׳ באייר תשנ״ח", "כ"ט חשון ה'תשס"א", "י"ד אדר ב' תשפ"ד",
// points allowed. A year without thousands is of the sixth millennium; a plain Adar of a leap
// year is Adar II. Nothing for a day the month does not have or a text that is no such date.
std::optional<HebrewDate> ParseHebrewDate(std::string_view text);

}  // namespace kelvarinth::hebdate
