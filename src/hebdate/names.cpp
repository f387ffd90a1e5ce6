#include <array>
#include <vector>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {

namespace {

constexpr const char* kMonthNames[] = {
    "",
    "נִיסָן",  // 1 Nisan
    "אִיָיר",  // 2 Iyyar
    "סִיוָן",  // 3 Sivan
    "תַּמּוּז",  // 4 Tammuz
    "אָב",  // 5 Av
    "אֱלוּל",  // 6 Elul
    "תִשְׁרֵי",  // 7 Tishrei
    "חֶשְׁוָן",  // 8 Cheshvan
    "כִּסְלֵו",  // 9 Kislev
    "טֵבֵת",  // 10 Tevet
    "שְׁבָט",  // 11 Shvat
    "אַדָר",  // 12 Adar of a common year
    "אַדָר א׳",  // 12 Adar I of a leap year
    "אַדָר ב׳",  // 13 Adar II of a leap year
};

constexpr const char* kUnits[] = {"", "א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"};
constexpr const char* kTens[] = {"", "י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"};
constexpr const char* kHundreds[] = {"", "ק", "ר", "ש"};
constexpr const char* kTav = "ת";
constexpr const char* kGeresh = "\u05F3";
constexpr const char* kGershayim = "\u05F4";

// The letters of 1..999 without punctuation, one string per letter, greatest first.
std::vector<const char*> lettersBelowThousand(std::int64_t n) {
  std::vector<const char*> out;
  for (; n >= 400; n -= 400) out.push_back(kTav);
  if (n >= 100) {
    out.push_back(kHundreds[n / 100]);
    n %= 100;
  }
  // 15 and 16 would otherwise spell parts of the divine name.
  if (n == 15 || n == 16) {
    out.push_back(kUnits[9]);
    out.push_back(kUnits[n - 9]);
    return out;
  }
  if (n >= 10) out.push_back(kTens[n / 10]);
  if (n % 10) out.push_back(kUnits[n % 10]);
  return out;
}

std::string join(const std::vector<const char*>& letters) {
  std::string s;
  for (const char* l : letters) s += l;
  return s;
}

}  // namespace

std::string MonthNameHe(int year, int month) {
  const bool isLeap = IsLeapYear(year);
  if (month == 13 && !isLeap) month = 12;
  if (month < 1 || month > 13) return "";
  if (month == 12) return isLeap ? kMonthNames[13] : kMonthNames[12];
  if (month == 13) return kMonthNames[14];
  return kMonthNames[month];
}

std::string NumberToHebrewLetters(std::int64_t n) {
  if (n <= 0) return "";
  std::string out;
  if (n >= 1000) {
    const std::int64_t thousands = n / 1000;
    if (thousands != 5) {
      out += thousands >= 1000 ? NumberToHebrewLetters(thousands) : join(lettersBelowThousand(thousands)) + kGeresh;
    }
    n %= 1000;
  }
  const auto letters = lettersBelowThousand(n);
  if (letters.size() == 1) {
    out += letters[0];
    out += kGeresh;
  } else if (letters.size() > 1) {
    for (std::size_t i = 0; i + 1 < letters.size(); ++i) out += letters[i];
    out += kGershayim;
    out += letters.back();
  }
  return out;
}

std::string YearToHebrewLetters(std::int64_t year) {
  if (year >= 5000 && year <= 5999) return NumberToHebrewLetters(year - 5000);
  return NumberToHebrewLetters(year);
}

}  // namespace kelvarinth::hebdate
