/*
 * Builds the JSON for the daily view and its settings, and saves meetings as iCalendar files. The
 * view methods pass stored settings to the overview queries, then add scores from the engine and
 * what the outbox has waiting. Both exports follow one path: check the input, load the meetings,
 * turn them into events, render the text, and only then ask for a save path, so a refused request
 * opens no dialog. Bad stored settings fall back to a default, while bad arguments from a caller
 * throw an Error.
 */
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/export.hpp"
#include "hebdate/hebdate.hpp"
#include "icalendar/icalendar.hpp"
#include "overview/local_time.hpp"
#include "overview/overview.hpp"
#include "overview/settings.hpp"
#include "pdf/unicode_text.hpp"

namespace kelvarinth::app {
namespace {

constexpr const char* kWaitingDaysSetting = "today.waiting_days";
constexpr const char* kSiteSeenSetting = "today.site_seen_through";
constexpr int kDefaultWaitingDays = 14;
// SaveTodaySettings spells this limit out in its error text, so the two must change together.
constexpr std::int64_t kMaxWaitingDays = 365;
constexpr std::size_t kMaxCalendarMeetings = 10000;
// Meetings are saved with the end equal to the start; a calendar shows such an event as a
// line, so it gets an hour.
constexpr auto kDefaultMeetingLength = std::chrono::hours(1);

// A missing setting, text that does not begin with a number, a number too large for int and one
// outside the range all end at the default, so a bad setting never stops the page: "30" gives 30,
// "0" and "366" give 14.
int waitingDays(store::Store& db) {
  const std::optional<std::string> stored = overview::ReadSetting(db, kWaitingDaysSetting);
  int days = 0;
  if (!stored || std::from_chars(stored->data(), stored->data() + stored->size(), days).ec != std::errc() ||
      days < 1 || days > kMaxWaitingDays) {
    return kDefaultWaitingDays;
  }
  return days;
}

// The size test comes first, so a position past the end counts as no digit and is never read.
bool digitsAt(std::string_view s, std::initializer_list<std::size_t> positions) {
  return std::ranges::all_of(positions, [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; });
}

// A calendar day written YYYY-MM-DD that exists.
std::optional<hebdate::GregorianDate> strictDate(std::string_view s) {
  // Length and digits are settled here, so num below cannot fail and its result goes unchecked.
  // "2024-3-1" has eight characters and stops at this line.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digitsAt(s, {0, 1, 2, 3, 5, 6, 8, 9})) return std::nullopt;
  const auto num = [&](std::size_t at, std::size_t len) {
    int v = 0;
    std::from_chars(s.data() + at, s.data() + at + len, v);
    return v;
  };
  const hebdate::GregorianDate d{num(0, 4), num(5, 2), num(8, 2)};
  if (d.Year < 1 || d.Month < 1 || d.Month > 12 || d.Day < 1) return std::nullopt;
  // A day that does not exist comes back from the round trip as another date: 2024-02-30 turns
  // into 2024-03-01, while 2024-02-29 returns unchanged.
  if (hebdate::GregorianFromFixed(hebdate::FixedFromGregorian(d.Year, d.Month, d.Day)) != d) return std::nullopt;
  return d;
}

// The time stamp form of the card columns, YYYY-MM-DDTHH:MM:SSZ.
bool isTimestamp(std::string_view s) {
  return s.size() == 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':' && s[19] == 'Z' &&
         digitsAt(s, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18});
}

// Gives nothing for a meeting without a start time. The range export skips such a meeting; the
// single export refuses it.
std::optional<icalendar::Event> calendarEvent(const overview::UpcomingMeeting& m) {
  if (!m.StartUnix) return std::nullopt;
  icalendar::Event e;
  // Built from ids alone, so a meeting exported again after its time or title changed keeps its
  // UID, by which calendar programs recognise the same event.
  e.UID = fmt::format("meeting-{}-pair-{}@kelvarinth", m.ID, m.PairID);
  e.Start = std::chrono::system_clock::time_point(std::chrono::seconds(*m.StartUnix));
  // An end that is missing or not after the start is replaced: 17:30 to 17:30 becomes 17:30 to
  // 18:30.
  e.End = m.EndUnix && *m.EndUnix > *m.StartUnix ? std::chrono::system_clock::time_point(std::chrono::seconds(*m.EndUnix))
                                                 : e.Start + kDefaultMeetingLength;
  e.Summary = m.NameA + " & " + m.NameB;
  if (!pdf::TrimSpace(m.Title).empty()) e.Summary += " · " + pdf::TrimSpace(m.Title);
  e.Description = m.Body;
  return e;
}

// Written under a temporary name and renamed, so the chosen path never holds half a calendar.
void writeFileReplacing(const std::string& path, const std::string& text) {
  // The temporary file sits beside its target, so the rename stays within one directory.
  const std::filesystem::path part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only now. The test after it covers a
    // failed open, write or close alike.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      throw Error("write calendar: cannot write " + part.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw Error("write calendar: " + ec.message());
  }
}

// Returns the path written, or an empty string when the user gave none, which is not an error.
std::string saveCalendar(shell::Shell& shell, const std::string& suggestedName, const std::string& text) {
  if (!shell.Ready()) throw Error("app not ready");
  std::string path = shell.AskSavePath(
      {.title = suggestedName, .suggestedName = suggestedName, .filterName = "iCalendar", .filterPattern = "*.ics"});
  if (pdf::IsBlank(path)) return "";
  // The size test keeps the subtraction from wrapping on a short path. "mine" becomes "mine.ics".
  if (path.size() < 4 || path.substr(path.size() - 4) != ".ics") path += ".ics";
  writeFileReplacing(path, text);
  return path;
}

}  // namespace

nlohmann::json App::Today() {
  const auto now = std::chrono::system_clock::now();
  overview::TodayOptions options;
  options.WaitingDays = waitingDays(db());
  options.SiteSeenThrough = overview::ReadSetting(db(), kSiteSeenSetting).value_or("");
  overview::TodayView view = overview::Today(db(), options, now);
  // One engine call serves all these cards. The scores must be in the view before it becomes JSON
  // below, since that is a copy; a card without a score in the result keeps the BestScore it came
  // with.
  std::vector<std::int64_t> ids;
  for (const overview::CardLine& c : view.NeverPaired) ids.push_back(c.ID);
  const std::map<std::int64_t, int> best = engine().BestFreshScores(ids);
  for (overview::CardLine& c : view.NeverPaired) {
    if (auto it = best.find(c.ID); it != best.end()) c.BestScore = it->second;
  }
  nlohmann::json j = view;
  j["waitingDays"] = options.WaitingDays;
  if (outbox_) j["pendingPushes"] = outbox_->Waiting();
  return j;
}

nlohmann::json App::Dashboard() { return overview::Dashboard(db(), std::chrono::system_clock::now()); }

nlohmann::json App::TodaySettings() { return {{"waitingDays", waitingDays(db())}}; }

// Accepts the same range that waitingDays accepts on reading, so a saved value is never replaced
// by the default.
void App::SaveTodaySettings(std::int64_t days) {
  if (days < 1 || days > kMaxWaitingDays) throw Error("waiting days must be between 1 and 365");
  overview::WriteSetting(db(), kWaitingDaysSetting, std::to_string(days));
}

void App::MarkSiteCardsSeen(const std::string& through) {
  if (!isTimestamp(through)) throw Error("invalid time stamp");
  overview::AdvanceSetting(db(), kSiteSeenSetting, through);
}

std::string App::ExportMeetingsCalendar(const std::string& from, const std::string& to) {
  const auto first = strictDate(from), last = strictDate(to);
  if (!first || !last || hebdate::FixedFromGregorian(first->Year, first->Month, first->Day) >
                             hebdate::FixedFromGregorian(last->Year, last->Month, last->Day)) {
    throw Error("invalid date range");
  }
  // The upper bound is the midnight that ends the last day: for 2024-05-02 it is the start of
  // 2024-05-03. Adding a calendar day instead of 24 hours stays right when the clocks change.
  const auto meetings = overview::MeetingsBetween(db(), overview::LocalMidnight(*first),
                                                  overview::LocalMidnight(overview::AddDays(*last, 1)), kMaxCalendarMeetings);
  std::vector<icalendar::Event> events;
  for (const overview::UpcomingMeeting& m : meetings) {
    if (auto e = calendarEvent(m)) events.push_back(std::move(*e));
  }
  // Tests the events, not the meetings, so a range holding only meetings without a start time is
  // refused too.
  if (events.empty()) throw Error("no meetings between these dates");
  const std::string text = icalendar::Write(events, std::chrono::system_clock::now());
  return saveCalendar(shell_, fmt::format("meetings_{}_{}.ics", from, to), text);
}

std::string App::AddMeetingToCalendar(std::int64_t meetingID) {
  const overview::UpcomingMeeting m = overview::MeetingWithNames(db(), meetingID);
  const std::optional<icalendar::Event> e = calendarEvent(m);
  if (!e) throw Error("meeting has no date and time");
  const std::string text = icalendar::Write({*e}, std::chrono::system_clock::now());
  return saveCalendar(shell_, fmt::format("meeting_{}.ics", meetingID), text);
}

}  // namespace kelvarinth::app
