/*
 * Works out which calendar day a clock in a named zone shows at an instant, and turns the present
 * day into a Hebrew date. ICU supplies the zone's offset, which is added to the UTC seconds before
 * they are cut into days; without an offset, the C library's local time gives the day.
 */
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include "hebdate/hebdate.hpp"
#include "hebdate/today.hpp"

namespace kelvarinth::hebdate {

namespace {

// The zone's offset from UTC at the instant, or nothing when the name is empty or unknown.
std::optional<std::int64_t> offsetSeconds(std::string_view zoneName, std::chrono::system_clock::time_point t) {
  if (zoneName.empty()) return std::nullopt;
  const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(zoneName.data(), zoneName.size()));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  icu::UnicodeString resolved;
  // For a name it does not know, ICU hands back a zone with this ID, so a null check alone would
  // miss it.
  if (!zone || zone->getID(resolved) == UNICODE_STRING_SIMPLE("Etc/Unknown")) return std::nullopt;
  const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
  std::int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // False means that ms is UTC, not local time; raw and dst come back in milliseconds.
  zone->getOffset(ms, false, raw, dst, status);
  if (U_FAILURE(status)) return std::nullopt;
  return (static_cast<std::int64_t>(raw) + dst) / 1000;
}

}  // namespace

GregorianDate CivilDateIn(std::string_view zoneName, std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  if (auto off = offsetSeconds(zoneName, t)) {
    const std::int64_t local = static_cast<std::int64_t>(secs) + *off;
    // Division truncates towards zero, so a negative remainder takes off one more day: local -1
    // gives 0 - 1 = -1, day 719162, which is 31 December 1969.
    const std::int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    return GregorianFromFixed(days + 719163);  // 1970-01-01 is day 719163
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

HebrewDate TodayJewish(std::string_view zoneName) {
  const GregorianDate today = CivilDateIn(zoneName, std::chrono::system_clock::now());
  return GregorianToJewish(today.Year, today.Month, today.Day);
}

}  // namespace kelvarinth::hebdate
