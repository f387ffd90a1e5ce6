/*
 * Converts between instants and local calendar days, and writes instants as UTC text. Chaining
 * LocalMidnight into TextBound gives the text limits of a local day or month.
 */
#include "overview/local_time.hpp"

#include <ctime>

#include <fmt/format.h>

#include "hebdate/today.hpp"

namespace kelvarinth::overview {

std::chrono::system_clock::time_point LocalMidnight(const hebdate::GregorianDate& day) {
  std::tm tm{};
  tm.tm_year = day.Year - 1900;
  tm.tm_mon = day.Month - 1;
  tm.tm_mday = day.Day;
  // Lets mktime decide whether summer time applies on that date; a fixed 0 would put summer
  // midnights an hour off.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(t);
}

hebdate::GregorianDate LocalDate(std::chrono::system_clock::time_point t) { return hebdate::CivilDateIn("", t); }

// Counts through a running day number, so month and year ends carry over: 31 January plus 1 is 1
// February.
hebdate::GregorianDate AddDays(const hebdate::GregorianDate& day, int days) {
  return hebdate::GregorianFromFixed(hebdate::FixedFromGregorian(day.Year, day.Month, day.Day) + days);
}

std::string TextBound(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace kelvarinth::overview
