/*
 * Turns the text of one cell into a stored value or into a Problem that quotes the text. ReadInto
 * is the way in for a whole field: it trims, picks a reader by the field's kind and writes to the
 * card only on success. ReadDate tries an Excel day number, then a numeric date, then a Hebrew
 * date. Parsers built on from_chars accept a number only when it uses up the whole text.
 */
#include "cardfile/values.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "candidate/search_key.hpp"
#include "candidate/trim.hpp"
#include "hebdate/hebdate.hpp"

namespace kelvarinth::cardfile {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string isoDate(int y, int m, int d) { return fmt::format("{:04}-{:02}-{:02}", y, m, d); }

// Converts to a day count and back: 31 February 1998 returns as 3 March, differs from the input
// and is refused. The range checks come first to keep wild values out of the arithmetic.
bool realDay(int y, int m, int d) {
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  const hebdate::GregorianDate g = hebdate::GregorianFromFixed(hebdate::FixedFromGregorian(y, m, d));
  return g == hebdate::GregorianDate{y, m, d};
}

// The runs of digits of a numeric date and the one separator between them, or nothing.
struct NumericDate {
  std::vector<std::string> parts;
  char separator = 0;
};
// Wants exactly three runs of digits with one kind of separator. "1.5-98", "5/1998", a doubled
// separator and one at either end all give nothing.
std::optional<NumericDate> splitNumeric(std::string_view s) {
  NumericDate out;
  std::string cur;
  for (char c : s) {
    if (isDigit(c)) {
      cur += c;
      continue;
    }
    if (c != '/' && c != '.' && c != '-') return std::nullopt;
    if (cur.empty() || (out.separator && out.separator != c)) return std::nullopt;
    out.separator = c;
    out.parts.push_back(std::move(cur));
    // A moved-from string has an unspecified value, so it is cleared before the next run.
    cur.clear();
  }
  if (cur.empty()) return std::nullopt;
  out.parts.push_back(std::move(cur));
  if (out.parts.size() != 3) return std::nullopt;
  return out;
}

// A run too long for an int leaves 0, which realDay refuses as a year, month or day.
int toInt(const std::string& s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Excel counts days from 30 December 1899 (its 1900 leap day is before any birth we take).
std::optional<std::string> fromExcelSerial(std::string_view s) {
  double serial = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), serial);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Below 3000 a number is more likely a year or a typo than a day in 1908.
  if (serial < 3000 || serial > 200000) return std::nullopt;
  // The fraction is the time of day and is dropped: 35916.0 and 35916.75 are both 1998-05-01.
  const auto g = hebdate::GregorianFromFixed(hebdate::FixedFromGregorian(1899, 12, 30) +
                                             static_cast<std::int64_t>(std::floor(serial)));
  return isoDate(g.Year, g.Month, g.Day);
}

// "1,75" and "1.75" as a number; nothing for any other text.
std::optional<double> decimal(std::string s) {
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::variant<std::string, Problem> ReadDate(std::string_view text, int thisYear) {
  std::string s = candidate::TrimSpace(text);
  // Built before the time is cut off, so the message shows the whole cell.
  const Problem bad{"not a date: " + s};
  // A date and a time ("1998-05-01 00:00:00", "1998-05-01T00:00") keep the date.
  if (s.size() > 10 && (s[10] == ' ' || s[10] == 'T') && s[4] == '-') s.resize(10);
  // Safe to try first: in "1.5.98" the number ends at "1.5" with text left over, and "1998" is
  // below the limit.
  if (const auto serial = fromExcelSerial(s)) return *serial;
  if (const auto numeric = splitNumeric(s)) {
    const auto& p = numeric->parts;
    int y = 0, m = 0, d = 0;
    // The year comes first only as four digits with dashes. A last part of another length leaves
    // all three at 0, which realDay refuses.
    if (p[0].size() == 4 && numeric->separator == '-') {
      y = toInt(p[0]), m = toInt(p[1]), d = toInt(p[2]);
    } else if (p[2].size() == 4 || p[2].size() == 2) {
      d = toInt(p[0]), m = toInt(p[1]), y = toInt(p[2]);
      // With thisYear 2026, 26 becomes 2026, while 27 becomes 1927 because 2027 would be in the
      // future.
      if (p[2].size() == 2) y += (2000 + y > thisYear) ? 1900 : 2000;
    }
    // Refuses "1998/05/01" and "123/5/1998", whose first part can't be a day.
    if (p[0].size() > 2 && !(p[0].size() == 4 && numeric->separator == '-')) return bad;
    if (!realDay(y, m, d)) return bad;
    return isoDate(y, m, d);
  }
  if (const auto hebrew = hebdate::ParseHebrewDate(s)) {
    const auto g = hebdate::GregorianFromFixed(hebdate::FixedFromJewish(*hebrew));
    return isoDate(g.Year, g.Month, g.Day);
  }
  return bad;
}

// The whole folded text must equal one of the words, so "זכר/נקבה" is refused rather than read by
// its first word.
std::variant<std::string, Problem> ReadGender(std::string_view text) {
  const std::string s = candidate::FoldForSearch(candidate::TrimSpace(text));
  for (const char* male : {"ז", "ז'", "זכר", "בן", "m", "male", "man", "boy"}) {
    if (s == male) return std::string("male");
  }
  for (const char* female : {"נ", "נ'", "נקבה", "בת", "f", "female", "woman", "girl"}) {
    if (s == female) return std::string("female");
  }
  return Problem{"not a gender: " + candidate::TrimSpace(text)};
}

std::variant<std::int64_t, Problem> ReadHeight(std::string_view text) {
  const std::string trimmed = candidate::TrimSpace(text);
  const Problem bad{"not a height: " + trimmed};
  // The number, then an optional unit: cm, m, ס"מ, מ', מטר.
  std::size_t n = 0;
  while (n < trimmed.size() && (isDigit(trimmed[n]) || trimmed[n] == '.' || trimmed[n] == ',')) ++n;
  // With no leading digits the substring is empty and decimal() gives nothing, which refuses
  // "tall".
  const auto value = decimal(trimmed.substr(0, n));
  if (!value) return bad;
  const std::string unit = candidate::FoldForSearch(candidate::TrimSpace(trimmed.substr(n)));
  const bool cm = unit == "cm" || unit == "ס\"מ" || unit == "סמ" || unit == "סנטימטר";
  const bool metres = unit == "m" || unit == "מ'" || unit == "מ" || unit == "מטר";
  if (!unit.empty() && !cm && !metres) return bad;
  double centimetres = *value;
  // Without a unit, a value below 3 is taken as metres: 1.75 gives 175, while 3.5 stays 3.5 and
  // fails the range check.
  if (metres || (!cm && *value < 3)) centimetres = *value * 100;
  // Rounding rather than cutting matters, as 1.15 * 100 can come out just under 115.
  const auto rounded = static_cast<std::int64_t>(std::lround(centimetres));
  if (rounded < 100 || rounded > 250) return bad;
  return rounded;
}

std::variant<std::int64_t, Problem> ReadCount(std::string_view text) {
  const std::string s = candidate::TrimSpace(text);
  int v = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "4.0" fails because ".0" is left over; "-1" parses and is refused by the range.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 120) {
    return Problem{"not a whole number: " + s};
  }
  return std::int64_t{v};
}

std::optional<Problem> ReadInto(candidate::Candidate& card, const Field& field, std::string_view text, int thisYear) {
  std::string s = candidate::TrimSpace(text);
  if (s.empty()) return std::nullopt;
  // The type of the result chooses the member pointer, so a field of kind Height or Count must
  // have `number` set, and one of kind Date or Gender must have `text`. A Problem returns before
  // the card is touched.
  const auto put = [&](auto&& result) -> std::optional<Problem> {
    if (const auto* p = std::get_if<Problem>(&result)) return *p;
    if constexpr (std::is_same_v<std::decay_t<decltype(std::get<0>(result))>, std::string>) {
      card.*field.text = std::get<0>(result);
    } else {
      card.*field.number = std::get<0>(result);
    }
    return std::nullopt;
  };
  switch (field.kind) {
    case Kind::Date: return put(ReadDate(s, thisYear));
    case Kind::Gender: return put(ReadGender(s));
    case Kind::Height: return put(ReadHeight(s));
    case Kind::Count: return put(ReadCount(s));
    // Text and phones are stored as typed, apart from the trimming.
    case Kind::Text:
    case Kind::Phone: break;
  }
  card.*field.text = std::move(s);
  return std::nullopt;
}

}  // namespace kelvarinth::cardfile
