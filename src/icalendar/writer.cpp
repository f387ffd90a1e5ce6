/*
 * Turns a list of events into the text of one calendar file. Write builds a Zone from the name,
 * which decides once whether event times are wall clock with a TZID or UTC with a Z, puts the
 * zone's rules ahead of the events, and sends its own lines through appendLine for folding and
 * CRLF. Texts are escaped before they are folded, because escaping adds bytes and replaces the raw
 * line breaks.
 */
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "icalendar/icalendar.hpp"

namespace kelvarinth::icalendar {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

double icuMillis(TimePoint t) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

std::string basicTime(std::time_t secs, bool utc) {
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}{}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, utc ? "Z" : "");
}

// The zone the times are written in; absent means UTC.
class Zone {
 public:
  // An empty name asks ICU for the host's zone. Names that mean UTC, and the ID ICU gives for an
  // unknown name, leave zone_ null and id_ empty, which the other methods read as UTC.
  explicit Zone(std::string_view name) {
    std::unique_ptr<icu::TimeZone> zone;
    if (name.empty()) {
      zone.reset(icu::TimeZone::detectHostTimeZone());
    } else {
      zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()))));
    }
    if (!zone) return;
    icu::UnicodeString id;
    zone->getID(id);
    id.toUTF8String(id_);
    if (id_ == "Etc/Unknown" || id_ == "UTC" || id_ == "Etc/UTC" || id_ == "GMT" || id_ == "Etc/GMT") {
      id_.clear();
      return;
    }
    zone_ = std::move(zone);
  }

  bool Utc() const { return !zone_; }
  const std::string& ID() const { return id_; }

  // "DTSTART;TZID=…:20240501T203000" or "DTSTART:20240501T173000Z".
  std::string Property(std::string_view name, TimePoint t) const {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    if (!zone_) return fmt::format("{}:{}", name, basicTime(secs, true));
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(icuMillis(t), false, raw, dst, status);
    // The offsets are in milliseconds. The shifted seconds go through gmtime_r in basicTime and so
    // print as local time: 17:30 UTC with 2 hours raw and 1 hour dst prints 203000.
    const std::time_t local = secs + (U_FAILURE(status) ? 0 : (raw + dst) / 1000);
    return fmt::format("{};TZID={}:{}", name, id_, basicTime(local, false));
  }

  // The zone's rules from `from` on, as ICU writes them (already CRLF-terminated lines).
  std::string Definition(TimePoint from) const {
    if (!zone_) return "";
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneByID(icu::UnicodeString::fromUTF8(id_)));
    if (!vtz) return "";
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    vtz->write(icuMillis(from), text, status);
    if (U_FAILURE(status)) return "";
    std::string out;
    text.toUTF8String(out);
    return out;
  }

 private:
  std::unique_ptr<icu::TimeZone> zone_;
  std::string id_;
};

// Content lines are at most 75 bytes; a continuation starts with one space. Cuts fall
// between UTF-8 characters.
void appendLine(std::string& out, std::string_view line) {
  std::size_t limit = 75;
  while (line.size() > limit) {
    // A byte of the form 10xxxxxx at the cut lies inside a character, so the cut moves back to
    // that character's first byte. After the 12 bytes of "DESCRIPTION:", two-byte letters start at
    // even offsets, so 75 falls inside one and the cut becomes 74.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out.append("\r\n ");
    line.remove_prefix(cut);
    limit = 74;  // the leading space counts
  }
  out.append(line);
  out.append("\r\n");
}

// Control characters other than tab are not allowed in a TEXT value.
std::string withoutControls(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, because char may be signed, and the bytes of Hebrew letters would then be negative
    // and dropped as below 0x20.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 && ch != '\t' && ch != '\n') continue;
    if (u == 0x7F) continue;
    out.push_back(ch);
  }
  return out;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\r':
        // CRLF is one line break, so its second byte is skipped; a lone CR counts as a break too.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default: out.push_back(ch);
    }
  }
  // Runs last: line breaks have become a backslash and an n by now, so they survive the removal of
  // control characters.
  return withoutControls(out);
}

std::string Write(const std::vector<Event>& events, TimePoint stamp, std::string_view zoneName) {
  const Zone zone(zoneName);
  std::string out;
  appendLine(out, "BEGIN:VCALENDAR");
  appendLine(out, "VERSION:2.0");
  appendLine(out, "PRODID:-//Kelvarinth//Meetings//HE");
  appendLine(out, "CALSCALE:GREGORIAN");
  appendLine(out, "METHOD:PUBLISH");
  if (!zone.Utc() && !events.empty()) {
    // Events may come in any order, so the earliest start is searched for.
    TimePoint earliest = events.front().Start;
    for (const Event& e : events) earliest = std::min(earliest, e.Start);
    // A year before the first meeting, so the rule in force at every meeting is included.
    out += zone.Definition(earliest - std::chrono::days(366));
  }
  const std::string dtstamp = "DTSTAMP:" + basicTime(std::chrono::system_clock::to_time_t(stamp), true);
  for (const Event& e : events) {
    appendLine(out, "BEGIN:VEVENT");
    appendLine(out, "UID:" + EscapeText(e.UID));
    appendLine(out, dtstamp);
    appendLine(out, zone.Property("DTSTART", e.Start));
    appendLine(out, zone.Property("DTEND", e.End));
    appendLine(out, "SUMMARY:" + EscapeText(e.Summary));
    if (!e.Description.empty()) appendLine(out, "DESCRIPTION:" + EscapeText(e.Description));
    appendLine(out, "END:VEVENT");
  }
  appendLine(out, "END:VCALENDAR");
  return out;
}

}  // namespace kelvarinth::icalendar
