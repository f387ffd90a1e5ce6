/*
 * Registers the daily view, the dashboard, their settings and the calendar exports. Dates and the
 * "seen" mark arrive as plain strings and are passed on unparsed, so checking their format is left
 * to the app.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindToday(Table& t, app::App& a) {
  t.Add("Today", [&a] { return a.Today(); });
  t.Add("Dashboard", [&a] { return a.Dashboard(); });
  t.Add("TodaySettings", [&a] { return a.TodaySettings(); });
  t.Add("SaveTodaySettings", [&a](std::int64_t days) { a.SaveTodaySettings(days); });
  t.Add("MarkSiteCardsSeen", [&a](const std::string& through) { a.MarkSiteCardsSeen(through); });
  t.Add("ExportMeetingsCalendar",
        [&a](const std::string& from, const std::string& to) { return a.ExportMeetingsCalendar(from, to); });
  t.Add("AddMeetingToCalendar", [&a](std::int64_t meetingID) { return a.AddMeetingToCalendar(meetingID); });
}

}  // namespace kelvarinth::bridge
