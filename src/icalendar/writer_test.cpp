/*
 * Writes small calendars and checks the text that comes out. physicalLines splits it at CRLF, to
 * check line ends and lengths as they stand in the file; unfold builds on it to rejoin
 * continuations, so a content line can be compared whole wherever the folds fall. The cases cover
 * a zone with summer time, the fallback to UTC, and escaping together with folding of two-byte
 * letters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "icalendar/icalendar.hpp"

namespace kelvarinth::icalendar {
namespace {

using std::chrono::system_clock;

system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min) {
  return std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours(h) + std::chrono::minutes(min);
}

std::vector<std::string> physicalLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  // Text after the last CRLF is not returned as a line; it shows here, because start then falls
  // short of the size.
  EXPECT_EQ(start, text.size()) << "every line ends with CRLF";
  return out;
}

// Joins folded lines back, as a reader does.
std::vector<std::string> unfold(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : physicalLines(text)) {
    if (!line.empty() && line[0] == ' ' && !out.empty()) {
      // Exactly one space belongs to the fold; a second one is part of the text and stays.
      out.back() += line.substr(1);
    } else {
      out.push_back(line);
    }
  }
  return out;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& want) {
  return std::ranges::find(lines, want) != lines.end();
}

TEST(CalendarWriter, WritesTheWallClockOfTheZoneWithItsRules) {
  // 17:30 UTC is 20:30 in Jerusalem in May (summer time) and 19:30 in January.
  const std::vector<Event> events{
      {"m1@k", utc(2024, 5, 1, 17, 30), utc(2024, 5, 1, 18, 30), "Dana & Yossi", "first"},
      {"m2@k", utc(2025, 1, 5, 17, 30), utc(2025, 1, 5, 18, 30), "Dana & Yossi", ""},
  };
  const auto lines = unfold(Write(events, utc(2024, 4, 1, 9, 0), "Asia/Jerusalem"));
  EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
  EXPECT_EQ(lines.back(), "END:VCALENDAR");
  EXPECT_TRUE(hasLine(lines, "VERSION:2.0"));
  EXPECT_TRUE(hasLine(lines, "BEGIN:VTIMEZONE"));
  EXPECT_TRUE(hasLine(lines, "TZID:Asia/Jerusalem"));
  EXPECT_TRUE(hasLine(lines, "DTSTART;TZID=Asia/Jerusalem:20240501T203000"));
  EXPECT_TRUE(hasLine(lines, "DTEND;TZID=Asia/Jerusalem:20240501T213000"));
  // The offset is taken at each instant, not once per file: 3 hours for the May event, 2 for this
  // one.
  EXPECT_TRUE(hasLine(lines, "DTSTART;TZID=Asia/Jerusalem:20250105T193000"));
  EXPECT_TRUE(hasLine(lines, "DTSTAMP:20240401T090000Z"));
  EXPECT_TRUE(hasLine(lines, "DESCRIPTION:first"));
  EXPECT_EQ(std::ranges::count(lines, std::string("BEGIN:VEVENT")), 2);
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("DESCRIPTION"); }), 1)
      << "an empty body writes no description";
}

TEST(CalendarWriter, UnknownOrUniversalZonesWriteUTC) {
  for (const char* zone : {"UTC", "No/Such_Zone"}) {
    SCOPED_TRACE(zone);
    const auto lines = unfold(Write({{"u", utc(2024, 5, 1, 17, 30), utc(2024, 5, 1, 18, 30), "s", ""}},
                                    utc(2024, 4, 1, 9, 0), zone));
    EXPECT_TRUE(hasLine(lines, "DTSTART:20240501T173000Z"));
    EXPECT_FALSE(hasLine(lines, "BEGIN:VTIMEZONE"));
  }
}

TEST(CalendarWriter, EscapesTextsAndFoldsLongLinesBetweenCharacters) {
  const std::string hebrew = "פגישה בבית הקפה, ליד התחנה; להביא\\ספר";
  std::string body;
  // Six copies run to several hundred bytes, so the value is folded more than once.
  for (int i = 0; i < 6; ++i) body += hebrew + "\n";
  const std::string text =
      Write({{"u", utc(2024, 5, 1, 17, 30), utc(2024, 5, 1, 18, 30), "דנה & יוסי", body + "\r\nend\x01"}},
            utc(2024, 4, 1, 9, 0), "UTC");
  for (const std::string& line : physicalLines(text)) {
    EXPECT_LE(line.size(), 75u) << line;
    // No line starts inside a character: a continuation byte never follows the fold.
    const std::size_t first = line.starts_with(" ") ? 1 : 0;
    // Keeps line[first] inside the string when a line is empty or holds only the space of a fold.
    if (line.size() > first) {
      EXPECT_NE(static_cast<unsigned char>(line[first]) & 0xC0, 0x80) << line;
    }
  }
  const std::string escaped = "פגישה בבית הקפה\\, ליד התחנה\\; להביא\\\\ספר\\n";
  std::string want = "DESCRIPTION:";
  for (int i = 0; i < 6; ++i) want += escaped;
  // The CRLF in the body gives one more escaped break, a single one for its two bytes, and the
  // 0x01 after "end" is gone.
  want += "\\nend";
  EXPECT_TRUE(hasLine(unfold(text), want));
  EXPECT_TRUE(hasLine(unfold(text), "SUMMARY:דנה & יוסי"));
}

}  // namespace
}  // namespace kelvarinth::icalendar
