#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Calendar files (iCalendar) that desktop and phone calendars import.
namespace kelvarinth::icalendar {

struct Event {
  std::string UID;  // stable, so that importing the same meeting again updates it
  std::chrono::system_clock::time_point Start, End;
  std::string Summary;
  std::string Description;
};

// A whole calendar file: CRLF line ends, lines folded at 75 bytes between characters, texts
// escaped. Times are written as the wall clock of the zone, with its VTIMEZONE, so that a
// calendar shows them at the hour they were typed; an empty zone name means the machine's
// zone, and a zone that is unknown or plain UTC writes UTC times instead.
std::string Write(const std::vector<Event>& events, std::chrono::system_clock::time_point stamp,
                  std::string_view zoneName = "");

// The text of a TEXT value with backslash, semicolon, comma and line breaks escaped.
std::string EscapeText(std::string_view text);

}  // namespace kelvarinth::icalendar
