#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "candidate/candidate.hpp"
#include "hebdate/hebdate.hpp"

namespace kelvarinth::candidate {

// "YYYY-MM-DD" (anything after the tenth character ignored), each part a decimal integer
// with an optional sign, year > 0, month 1-12, day 1-31. The day is not checked against the
// month: a later step counts it on into the next month.
std::optional<hebdate::GregorianDate> parseISO(std::string_view text);

// "Today" in both calendars, worked out once for a whole list of cards.
struct Today {
  hebdate::GregorianDate Gregorian;
  hebdate::HebrewDate Hebrew;
};
Today TodayOf(hebdate::GregorianDate day);
// The local calendar day of the instant.
Today TodayAt(std::chrono::system_clock::time_point now);

// Whole years, 0 without a valid date or for a birth after today.
std::int64_t AgeFromBirthDate(std::string_view birthDate, const Today& today);
std::int64_t AgeFromBirthDate(std::string_view birthDate);
// Whole Hebrew years: the age turns on the Hebrew anniversary, the year starting at Tishrei.
std::int64_t HebrewAgeFromBirthDate(std::string_view birthDate, const Today& today);
std::int64_t HebrewAgeFromBirthDate(std::string_view birthDate);
// "<day> ב<month> ה'<year>" in Hebrew letters, or "" without a valid date.
std::string HebrewFromBirthDate(std::string_view birthDate);

// Both ages of many cards read at once. A long list has far fewer birth days than cards, and
// the Hebrew calendar conversion is most of the cost of reading a row.
class AgeMemo {
 public:
  struct Ages {
    std::int64_t Age = 0;
    std::int64_t HebrewAge = 0;
  };
  explicit AgeMemo(const Today& today) : today_(today) {}
  const Ages& Of(const std::string& birthDate);

 private:
  Today today_;
  std::unordered_map<std::string, Ages> known_;
};

// Replaces the stored Hebrew birth date with the one of a valid BirthDate; otherwise leaves
// what was typed in.
void fillHebrewBirth(Candidate& c);
// Fills the computed fields of a card just read, and the Hebrew birth date when none is stored.
void enrich(Candidate& c, const Today& today);

std::string nowISO(std::chrono::system_clock::time_point now);
std::string nowISO();

}  // namespace kelvarinth::candidate
