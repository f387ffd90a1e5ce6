#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {

namespace {

// UTF-8 code points of s; invalid bytes become U+FFFD so they never match a letter.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool isHebrewLetter(char32_t c) { return c >= 0x05D0 && c <= 0x05EA; }
// Geresh, gershayim and the ASCII and typographic quotes people type in their place.
bool isNumeralMark(char32_t c) {
  return c == 0x05F3 || c == 0x05F4 || c == '\'' || c == '"' || c == 0x2018 || c == 0x2019 || c == 0x201C ||
         c == 0x201D || c == 0x201E;
}
bool isSeparator(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == ',' || c == '-' || c == 0x05BE; }

// The words of the text, each as its letters and numeral marks; points and cantillation dropped.
std::vector<std::u32string> words(std::string_view text) {
  std::vector<std::u32string> out(1);
  for (char32_t c : codePoints(text)) {
    if (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE) continue;  // niqqud and cantillation
    if (isSeparator(c)) {
      if (!out.back().empty()) out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

int letterValue(char32_t c) {
  static constexpr int kValues[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 20, 20, 30, 40, 40,
                                    50, 50, 60, 70, 80, 80, 90, 90, 100, 200, 300, 400};
  return isHebrewLetter(c) ? kValues[c - 0x05D0] : 0;
}

// Letters with their numeral marks; "ה׳תשנ״ח" counts the letter before a geresh that is
// followed by more letters as thousands. 0 when the word is no numeral.
int numeral(const std::u32string& w) {
  int total = 0, pending = 0;
  bool any = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char32_t c = w[i];
    if (isHebrewLetter(c)) {
      pending += letterValue(c);
      any = true;
    } else if (isNumeralMark(c)) {
      const bool geresh = c == 0x05F3 || c == '\'' || c == 0x2018 || c == 0x2019;
      if (geresh && i + 1 < w.size() && isHebrewLetter(w[i + 1]) && total == 0) {
        total = pending * 1000;
        pending = 0;
      }
    } else {
      return 0;
    }
  }
  return any ? total + pending : 0;
}

std::u32string lettersOnly(const std::u32string& w) {
  std::u32string out;
  for (char32_t c : w) {
    if (isHebrewLetter(c)) out += c;
  }
  return out;
}

struct MonthName {
  std::u32string_view name;
  int month;  // 12 is a plain "Adar"
};
constexpr MonthName kMonths[] = {
    {U"ניסן", 1},   {U"אייר", 2},   {U"איר", 2},     {U"סיון", 3},     {U"סיוון", 3},  {U"תמוז", 4},
    {U"אב", 5},     {U"מנחםאב", 5}, {U"אלול", 6},    {U"תשרי", 7},     {U"חשון", 8},   {U"חשוון", 8},
    {U"מרחשון", 8}, {U"מרחשוון", 8}, {U"כסלו", 9},   {U"כסליו", 9},    {U"טבת", 10},   {U"שבט", 11},
    {U"אדר", 12},
};

int monthOf(const std::u32string& word) {
  for (const auto& m : kMonths) {
    if (word == m.name) return m.month;
  }
  return 0;
}

}  // namespace

std::optional<HebrewDate> ParseHebrewDate(std::string_view text) {
  const std::vector<std::u32string> w = words(text);
  if (w.size() < 3) return std::nullopt;
  std::size_t i = 0;
  const int day = numeral(w[i++]);
  // The month, with or without the prefix ב ("באייר"), in one word or two ("מנחם אב").
  int month = 0;
  for (std::size_t take = 1; take <= 2 && month == 0 && i + take < w.size(); ++take) {
    std::u32string joined;
    for (std::size_t k = 0; k < take; ++k) joined += lettersOnly(w[i + k]);
    month = monthOf(joined);
    if (month == 0 && joined.size() > 1 && joined[0] == U'ב') month = monthOf(joined.substr(1));
    if (month != 0) i += take;
  }
  if (day == 0 || month == 0 || i >= w.size()) return std::nullopt;
  bool adarSecond = false, adarFirst = false;
  if (month == 12 && i + 1 < w.size()) {
    const std::u32string mark = lettersOnly(w[i]);
    adarFirst = mark == U"א" || mark == U"ראשון";
    adarSecond = mark == U"ב" || mark == U"שני";
    if (adarFirst || adarSecond) ++i;
  }
  if (i + 1 != w.size()) return std::nullopt;
  int year = numeral(w[i]);
  if (year <= 0) return std::nullopt;
  if (year < 1000) year += 5000;
  // A plain Adar of a leap year is the second one, as dates of the year are kept there.
  const bool leap = IsLeapYear(year);
  if (month == 12) {
    if (adarSecond && !leap) return std::nullopt;
    if (leap && !adarFirst) month = 13;
  }
  const HebrewDate d{year, month, day};
  if (day > 30 || JewishFromFixed(FixedFromJewish(d)) != d) return std::nullopt;
  return d;
}

}  // namespace kelvarinth::hebdate
