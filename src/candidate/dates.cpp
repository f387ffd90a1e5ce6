/*
 * Reads birth dates and works out from them the Gregorian age, the Hebrew age and the Hebrew date
 * with its label. Text goes through parseISO and then birthOf, which yields the date in both
 * calendars; the age functions compare that with a Today holding the same day in both. AgeMemo
 * keeps the ages by date text, measured against one fixed day. The functions that fill a Candidate
 * differ in whether they overwrite a stored Hebrew date.
 */
#include "candidate/dates.hpp"

#include <charconv>

#include "candidate/trim.hpp"
#include "hebdate/today.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::candidate {

namespace {

// A date pasted with a no-break space still reads.
std::string_view trim(std::string_view s) {
  while (std::size_t n = WhiteSpaceAt(s)) s.remove_prefix(n);
  while (std::size_t n = WhiteSpaceBefore(s)) s.remove_suffix(n);
  return s;
}

// from_chars does not take a leading plus, so it is dropped first. The whole text must be used up:
// "12x" is refused, and so is a number too large for int.
std::optional<int> parseInt(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The Hebrew year number changes at month 7, while months are counted from 1 in spring. The rank
// puts them in year order: 7 becomes 0, 13 becomes 6, 1 becomes 8 and 6 becomes 13.
int rankInHebrewYear(int month) { return month >= 7 ? month - 7 : month + 7; }

// Parsed, normalised birth date with its Hebrew date.
struct Birth {
  hebdate::GregorianDate Gregorian;
  hebdate::HebrewDate Hebrew;
};

std::optional<Birth> birthOf(std::string_view text) {
  auto d = parseISO(text);
  if (!d) return std::nullopt;
  const auto fixed = hebdate::FixedFromGregorian(d->Year, d->Month, d->Day);
  return Birth{hebdate::GregorianFromFixed(fixed), hebdate::JewishFromFixed(fixed)};
}

// Born 2000-05-20, on 2020-05-19 the difference of 20 drops to 19 because the birthday has not
// come yet. A birth date in the future gives 0.
std::int64_t gregorianAge(const hebdate::GregorianDate& birth, const hebdate::GregorianDate& today) {
  std::int64_t age = today.Year - birth.Year;
  if (today.Month < birth.Month || (today.Month == birth.Month && today.Day < birth.Day)) --age;
  return age < 0 ? 0 : age;
}

// Months are compared by rank, not by number. Born in month 12 of 5760, in month 1 of 5780 the
// ranks are 5 and 8, so the age is 20; the bare numbers would give 19.
std::int64_t hebrewAge(const hebdate::HebrewDate& birth, const hebdate::HebrewDate& today) {
  std::int64_t age = today.Year - birth.Year;
  const int t = rankInHebrewYear(today.Month), b = rankInHebrewYear(birth.Month);
  if (t < b || (t == b && today.Day < birth.Day)) --age;
  return age < 0 ? 0 : age;
}

std::string label(const hebdate::HebrewDate& h) {
  return hebdate::NumberToHebrewLetters(h.Day) + " ב" + hebdate::MonthNameHe(h.Year, h.Month) + " ה'" +
         hebdate::YearToHebrewLetters(h.Year);
}

Today todayNow() { return TodayAt(std::chrono::system_clock::now()); }

}  // namespace

std::optional<hebdate::GregorianDate> parseISO(std::string_view text) {
  text = trim(text);
  if (text.size() < 10) return std::nullopt;
  // Whatever follows the first ten bytes is ignored, so "2001-02-03T10:00" reads as its date.
  text = text.substr(0, 10);
  std::string_view parts[3];
  int n = 0;
  for (std::size_t start = 0;;) {
    const auto dash = text.find('-', start);
    // Tested before the write, so a fourth part is refused instead of being stored past the end of
    // parts.
    if (n == 3) return std::nullopt;
    parts[n++] = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (n != 3) return std::nullopt;
  auto y = parseInt(parts[0]), m = parseInt(parts[1]), d = parseInt(parts[2]);
  if (!y || !m || !d || *y <= 0 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return hebdate::GregorianDate{*y, *m, *d};
}

Today TodayOf(hebdate::GregorianDate day) {
  return Today{day, hebdate::GregorianToJewish(day.Year, day.Month, day.Day)};
}

Today TodayAt(std::chrono::system_clock::time_point now) { return TodayOf(hebdate::CivilDateIn("", now)); }

std::int64_t AgeFromBirthDate(std::string_view birthDate, const Today& today) {
  auto b = birthOf(birthDate);
  return b ? gregorianAge(b->Gregorian, today.Gregorian) : 0;
}

std::int64_t AgeFromBirthDate(std::string_view birthDate) { return AgeFromBirthDate(birthDate, todayNow()); }

std::int64_t HebrewAgeFromBirthDate(std::string_view birthDate, const Today& today) {
  auto b = birthOf(birthDate);
  return b ? hebrewAge(b->Hebrew, today.Hebrew) : 0;
}

std::int64_t HebrewAgeFromBirthDate(std::string_view birthDate) {
  return HebrewAgeFromBirthDate(birthDate, todayNow());
}

const AgeMemo::Ages& AgeMemo::Of(const std::string& birthDate) {
  const auto [it, fresh] = known_.try_emplace(birthDate);
  // A date that cannot be read also gets an entry, left as it was created, so the same text is not
  // parsed again.
  if (fresh) {
    if (const auto b = birthOf(birthDate)) {
      it->second.Age = gregorianAge(b->Gregorian, today_.Gregorian);
      it->second.HebrewAge = hebrewAge(b->Hebrew, today_.Hebrew);
    }
  }
  return it->second;
}

std::string HebrewFromBirthDate(std::string_view birthDate) {
  auto b = birthOf(birthDate);
  return b ? label(b->Hebrew) : std::string();
}

// Overwrites the Hebrew date whenever the birth date can be read; an empty or unreadable one
// leaves the three fields alone.
void fillHebrewBirth(Candidate& c) {
  if (c.BirthDate.empty()) return;
  if (auto b = birthOf(c.BirthDate)) {
    c.BirthHY = b->Hebrew.Year;
    c.BirthHM = b->Hebrew.Month;
    c.BirthHD = b->Hebrew.Day;
  }
}

void enrich(Candidate& c, const Today& today) {
  if (c.BirthDate.empty()) return;
  auto b = birthOf(c.BirthDate);
  // An unreadable date clears the computed fields but keeps the stored Hebrew date. An empty one
  // returned earlier and changed nothing.
  if (!b) {
    c.Age = 0;
    c.HebrewAge = 0;
    c.HebrewBirthLabel.clear();
    return;
  }
  c.Age = gregorianAge(b->Gregorian, today.Gregorian);
  c.HebrewAge = hebrewAge(b->Hebrew, today.Hebrew);
  c.HebrewBirthLabel = label(b->Hebrew);
  // A Hebrew year already on the card is kept along with its month and day, even if it differs
  // from the one computed here.
  if (c.BirthHY == 0) {
    c.BirthHY = b->Hebrew.Year;
    c.BirthHM = b->Hebrew.Month;
    c.BirthHD = b->Hebrew.Day;
  }
}

std::string nowISO(std::chrono::system_clock::time_point now) { return store::TimestampUTC(now); }

std::string nowISO() { return nowISO(std::chrono::system_clock::now()); }

}  // namespace kelvarinth::candidate
