#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/store.hpp"

// What the matchmaker's morning screen and the dashboard count. Everything is counted by SQL
// over the tables; "now" is always a parameter, and days and months are those of the
// machine's local time zone.
namespace kelvarinth::overview {

using TimePoint = std::chrono::system_clock::time_point;

struct UpcomingMeeting {
  std::int64_t ID = 0;
  std::int64_t PairID = 0;
  std::int64_t CandidateAID = 0, CandidateBID = 0;
  std::string NameA, NameB;
  std::string Title;
  std::string Body;
  std::string StartAt;
  std::string EndAt;
  std::string Color;
  // The stored times as SQLite reads them (whole seconds since 1970), absent when unreadable.
  std::optional<std::int64_t> StartUnix, EndUnix;
};

// A pair in meetings that nothing has happened to for a while.
struct WaitingPair {
  std::int64_t PairID = 0;
  std::int64_t CandidateAID = 0, CandidateBID = 0;
  std::string NameA, NameB;
  std::string LastActivity;  // the latest of the pair's change, its meetings' times and edits
  std::int64_t Days = 0;     // whole days since then
};

struct CardLine {
  std::int64_t ID = 0;
  std::string Name;
  std::string Gender;
  std::string CreatedAt;
  std::int64_t WaitingDays = 0;
  std::optional<int> BestScore;  // filled by the caller for the cards that never had a pair
};

struct Birthday {
  std::int64_t ID = 0;
  std::string Name;
  std::string Date;  // the Gregorian day of this year's Hebrew birthday, YYYY-MM-DD
  int HebrewMonth = 0, HebrewDay = 0;
  std::string HebrewLabel;  // day and month in Hebrew letters
  std::int64_t Age = 0;     // the Hebrew age reached that day
};

struct TodayOptions {
  int WaitingDays = 14;
  std::string SiteSeenThrough;  // cards from the site created after this time stamp are new
  std::size_t ListLimit = 50;
  std::size_t NeverPairedLimit = 10;
};

struct TodayView {
  std::vector<UpcomingMeeting> Meetings;  // today and the next 7 days, earliest first
  std::vector<WaitingPair> Waiting;       // oldest activity first
  std::vector<CardLine> NeverPaired;      // longest waiting first
  std::vector<CardLine> NewFromSite;      // newest first
  std::vector<Birthday> Birthdays;        // today and the next 6 days, in day order
  // How many there are in all; the lists stop at their limits.
  std::int64_t WaitingTotal = 0, NeverPairedTotal = 0, NewFromSiteTotal = 0;
};

TodayView Today(store::Store& db, const TodayOptions& options, TimePoint now);

// Meetings of pairs that are not deleted starting in [from, to), earliest first, at most `limit`.
std::vector<UpcomingMeeting> MeetingsBetween(store::Store& db, TimePoint from, TimePoint to, std::size_t limit);
// One meeting with its pair's names; NotFound when there is none.
UpcomingMeeting MeetingWithNames(store::Store& db, std::int64_t meetingID);

struct MonthCounts {
  std::string Month;  // YYYY-MM
  std::int64_t Started = 0, Weddings = 0, Ended = 0, Meetings = 0;
};

struct AgeGroup {
  int From = 0;
  std::optional<int> To;  // absent for the open last group
  std::int64_t Male = 0, Female = 0;
};

struct DashboardView {
  std::map<std::string, std::int64_t> ByStatus;
  std::vector<MonthCounts> PerMonth;  // the last 24 months, oldest first, this month last
  std::vector<AgeGroup> AgeGroups;
  std::optional<double> AvgDaysToWedding;  // absent while no wedding has a meeting before it
};

DashboardView Dashboard(store::Store& db, TimePoint now);

// Keys as the page reads them: {meetings, waiting, neverPaired, newFromSite, birthdays, totals}
// and {byStatus, perMonth, ageGroups, avgDaysToWedding}.
void to_json(nlohmann::json& j, const TodayView& v);
void to_json(nlohmann::json& j, const DashboardView& v);

}  // namespace kelvarinth::overview
