#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "candidate/dates.hpp"
#include "candidate/repo.hpp"
#include "meetings/repo.hpp"
#include "overview/overview.hpp"
#include "overview/settings.hpp"
#include "pairs/repo.hpp"
#include "store/store.hpp"
#include "temp_home.hpp"

namespace kelvarinth::overview {
namespace {

using std::chrono::system_clock;

system_clock::time_point at(const std::string& utc) {
  std::tm tm{};
  strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  return system_clock::from_time_t(timegm(&tm));
}

// A card file written through the program's own repositories, each row at a time the test
// sets, in a machine whose zone is Jerusalem (UTC+2 in winter, +3 from the last Friday of March).
class OverviewTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    oldTZ_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Asia/Jerusalem", 1);
    tzset();
  }
  void TearDown() override {
    if (oldTZ_) {
      setenv("TZ", oldTZ_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::int64_t card(const std::string& when, std::string first, std::string gender, std::string birth = "",
                    std::string status = "active", std::string sync = "") {
    clock = at(when);
    candidate::Candidate c;
    c.FirstName = std::move(first);
    c.LastName = "L";
    c.Gender = std::move(gender);
    c.BirthDate = std::move(birth);
    c.Status = std::move(status);
    c.SyncStatus = std::move(sync);
    return cards.Upsert(c).ID;
  }
  std::int64_t pair(const std::string& when, std::int64_t a, std::int64_t b, const std::string& status) {
    clock = at(when);
    return pairs.Upsert(a, b, status, 70, "", "").ID;
  }
  void setStatus(const std::string& when, std::int64_t pairID, const std::string& status) {
    clock = at(when);
    pairs.SetStatus(pairID, status);
  }
  std::int64_t meeting(const std::string& written, std::int64_t pairID, const std::string& start) {
    clock = at(written);
    meetings::Meeting m;
    m.MatchPairID = pairID;
    m.StartAt = start;
    m.EndAt = start;
    m.Title = "t";
    return meetingRepo.Upsert(m).ID;
  }

  std::optional<std::string> oldTZ_;
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  system_clock::time_point clock;
  candidate::Repo cards{*db, [this] { return clock; }};
  pairs::Repo pairs{*db, [this] { return clock; }};
  meetings::Repo meetingRepo{*db, [this] { return clock; }};
};

const MonthCounts& month(const DashboardView& v, const std::string& key) {
  for (const MonthCounts& m : v.PerMonth) {
    if (m.Month == key) return m;
  }
  throw std::runtime_error("no month " + key);
}

TEST_F(OverviewTest, MonthsAreTheLocalCalendarMonthsAroundTheirBoundaries) {
  const std::int64_t a = card("2024-01-01T00:00:00Z", "A", "male"), b = card("2024-01-01T00:00:00Z", "B", "female");
  const std::int64_t c = card("2024-01-01T00:00:00Z", "C", "male"), d = card("2024-01-01T00:00:00Z", "D", "female");
  const std::int64_t e = card("2024-01-01T00:00:00Z", "E", "male"), f = card("2024-01-01T00:00:00Z", "F", "female");
  // Started late on the last UTC evening of February: already March in Jerusalem.
  const std::int64_t p1 = pair("2025-02-28T22:30:00Z", a, b, "in_meetings");
  // Started 23:30 local on 28 February: February.
  const std::int64_t p2 = pair("2025-02-28T21:30:00Z", c, d, "in_meetings");
  setStatus("2025-03-31T21:00:00Z", p1, "interested");  // 00:00 on 1 April in summer time
  setStatus("2025-03-31T20:59:59Z", p2, "dropped");     // 23:59:59 on 31 March
  // A rejected suggestion is no start, and ending it is no end of a pair.
  const std::int64_t p3 = pair("2025-03-05T10:00:00Z", e, f, "rejected");
  setStatus("2025-03-06T10:00:00Z", p3, "deleted");
  // Reopening a wedding's meetings is no new start.
  setStatus("2025-04-02T10:00:00Z", p1, "in_meetings");
  meeting("2025-01-01T00:00:00Z", p1, "2025-03-31T20:59:59.000Z");
  meeting("2025-01-01T00:00:00Z", p1, "2025-03-31T21:00:00.000Z");
  meeting("2025-01-01T00:00:00Z", p2, "2025-02-28T22:00:00.000Z");  // 00:00 on 1 March
  meeting("2025-01-01T00:00:00Z", p2, "");                          // no time: in no month

  const DashboardView v = Dashboard(*db, at("2025-04-15T09:00:00Z"));
  ASSERT_EQ(v.PerMonth.size(), 24u);
  EXPECT_EQ(v.PerMonth.front().Month, "2023-05");
  EXPECT_EQ(v.PerMonth.back().Month, "2025-04");
  struct Case {
    const char* month;
    std::int64_t started, weddings, ended, meetings;
  };
  const Case cases[] = {
      {"2025-02", 1, 0, 0, 0},
      {"2025-03", 1, 0, 1, 2},
      {"2025-04", 0, 1, 0, 1},
      {"2025-01", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    const MonthCounts& m = month(v, c.month);
    EXPECT_EQ(m.Started, c.started);
    EXPECT_EQ(m.Weddings, c.weddings);
    EXPECT_EQ(m.Ended, c.ended);
    EXPECT_EQ(m.Meetings, c.meetings);
  }
}

TEST_F(OverviewTest, DashboardCountsStatusesAgesAndTheTimeToAWedding) {
  // Today is 12 Adar II 5784 (22 March 2024).
  const auto now = at("2024-03-22T08:00:00Z");
  struct Person {
    const char* birth;
    const char* gender;
    const char* status;
    int group;  // index into the age groups, -1 when it must not count
    bool male;
  };
  const Person people[] = {
      {"2001-03-09", "male", "active", 2, true},     // 14 Adar 5761: 23
      {"2000-03-21", "female", "active", 2, false},  // 14 Adar II 5760: 23, the anniversary two days off
      {"2005-01-01", "female", "active", 0, false},  // 19
      {"1990-03-24", " Male ", "active", 5, true},   // 34; the gender is read trimmed and folded
      {"1970-01-01", "female", "active", 8, false},  // 54: the open last group
      {"1995-05-05", "male", "frozen", -1, true},    // not active
      {"", "female", "active", -1, false},           // no birth date
      {"1995-05-05", "", "active", -1, false},       // no gender
  };
  std::vector<std::int64_t> ids;
  for (const Person& p : people) ids.push_back(card("2024-01-01T00:00:00Z", "P", p.gender, p.birth, p.status));
  card("2024-01-01T00:00:00Z", "M", "female", "", "married");

  // 30 days from the first meeting to the wedding, and 10; a wedding set before any meeting
  // tells nothing and stays out.
  const std::int64_t w1 = pair("2024-01-01T00:00:00Z", ids[0], ids[1], "in_meetings");
  meeting("2024-01-01T00:00:00Z", w1, "2024-01-01T10:00:00.000Z");
  meeting("2024-01-01T00:00:00Z", w1, "2024-01-20T10:00:00.000Z");
  setStatus("2024-01-31T10:00:00Z", w1, "interested");
  const std::int64_t w2 = pair("2024-01-01T00:00:00Z", ids[3], ids[2], "in_meetings");
  meeting("2024-01-01T00:00:00Z", w2, "2024-02-01T00:00:00.000Z");
  setStatus("2024-02-11T00:00:00Z", w2, "interested");
  const std::int64_t w3 = pair("2024-01-01T00:00:00Z", ids[5], ids[4], "interested");
  meeting("2024-01-01T00:00:00Z", w3, "2024-03-01T00:00:00.000Z");

  const DashboardView v = Dashboard(*db, now);
  EXPECT_EQ(v.ByStatus, (std::map<std::string, std::int64_t>{{"active", 7}, {"frozen", 1}, {"married", 1}}));
  ASSERT_TRUE(v.AvgDaysToWedding);
  EXPECT_DOUBLE_EQ(*v.AvgDaysToWedding, 20.0);

  std::vector<std::int64_t> male(v.AgeGroups.size()), female(v.AgeGroups.size());
  const candidate::Today today = candidate::TodayOf({2024, 3, 22});
  for (const Person& p : people) {
    if (p.group < 0) continue;
    // The card itself shows the same age as the dashboard counts.
    const std::int64_t age = candidate::HebrewAgeFromBirthDate(p.birth, today);
    const AgeGroup& g = v.AgeGroups.at(static_cast<std::size_t>(p.group));
    EXPECT_TRUE(age >= g.From && (!g.To || age <= *g.To)) << p.birth << " is " << age;
    (p.male ? male : female)[static_cast<std::size_t>(p.group)]++;
  }
  for (std::size_t i = 0; i < v.AgeGroups.size(); ++i) {
    SCOPED_TRACE(v.AgeGroups[i].From);
    EXPECT_EQ(v.AgeGroups[i].Male, male[i]);
    EXPECT_EQ(v.AgeGroups[i].Female, female[i]);
  }
  EXPECT_FALSE(v.AgeGroups.back().To);
}

TEST_F(OverviewTest, TodayListsTheWeeksMeetingsWaitingPairsLonelyCardsArrivalsAndBirthdays) {
  // Friday 22 March 2024, 10:00 in Jerusalem: 12 Adar II of the leap year 5784. Summer time
  // begins on the 29th, so the week's last local midnight is 21:00 UTC.
  const auto now = at("2024-03-22T08:00:00Z");
  const std::int64_t purim = card("2020-01-01T00:00:00Z", "Purim", "male", "2001-03-09");        // 14 Adar 5761
  const std::int64_t adar2 = card("2020-01-02T00:00:00Z", "AdarB", "female", "2000-03-21");      // 14 Adar II 5760
  const std::int64_t adar1 = card("2020-01-03T00:00:00Z", "AdarA", "female", "2000-02-20");      // 14 Adar I 5760
  const std::int64_t civil = card("2020-01-04T00:00:00Z", "Civil", "male", "1990-03-24");        // 27 Adar 5750
  card("2020-01-05T00:00:00Z", "Frozen", "male", "2001-03-09", "frozen");
  const std::int64_t a = card("2021-01-01T00:00:00Z", "A", "male"), b = card("2021-01-01T00:00:00Z", "B", "female");
  const std::int64_t c = card("2021-01-01T00:00:00Z", "C", "male"), d = card("2021-01-01T00:00:00Z", "D", "female");
  const std::int64_t e = card("2021-01-01T00:00:00Z", "E", "male"), f = card("2021-01-01T00:00:00Z", "F", "female");
  const std::int64_t g = card("2021-01-01T00:00:00Z", "G", "male"), h = card("2021-01-01T00:00:00Z", "H", "female");
  const std::int64_t k = card("2021-01-01T00:00:00Z", "K", "male"), l = card("2021-01-01T00:00:00Z", "L", "female");

  const std::int64_t quiet = pair("2024-02-01T08:00:00Z", a, b, "in_meetings");  // nothing since
  const std::int64_t met = pair("2024-02-20T08:00:00Z", c, d, "in_meetings");
  meeting("2024-02-20T08:00:00Z", met, "2024-02-25T18:00:00.000Z");
  const std::int64_t planned = pair("2024-02-01T08:00:00Z", e, f, "in_meetings");
  meeting("2024-02-01T08:00:00Z", planned, "2024-03-21T22:00:00.000Z");   // 00:00 today: the first of the week
  meeting("2024-02-01T08:00:00Z", planned, "2024-03-21T21:59:00.000Z");   // 23:59 yesterday
  meeting("2024-02-01T08:00:00Z", planned, "2024-03-29T20:59:00.000Z");   // 23:59 on the 29th
  meeting("2024-02-01T08:00:00Z", planned, "2024-03-29T21:00:00.000Z");   // 00:00 on the 30th
  const std::int64_t edited = pair("2024-02-01T08:00:00Z", g, h, "in_meetings");
  meeting("2024-03-20T08:00:00Z", edited, "2024-01-10T18:00:00.000Z");     // an old meeting written two days ago
  const std::int64_t gone = pair("2024-01-01T08:00:00Z", k, l, "in_meetings");
  meeting("2024-01-01T08:00:00Z", gone, "2024-03-23T18:00:00.000Z");
  setStatus("2024-01-02T08:00:00Z", gone, "deleted");  // its meetings are no longer shown
  pair("2024-01-01T08:00:00Z", purim, adar1, "rejected");  // a rejected suggestion is no pair

  const std::int64_t web1 = card("2024-03-20T08:00:00Z", "Web1", "male", "", "active", "from_web");
  const std::int64_t web2 = card("2024-03-21T08:00:00Z", "Web2", "female", "", "active", "from_web");
  card("2024-03-21T08:00:00Z", "Local", "female");

  TodayOptions o;
  o.WaitingDays = 14;
  o.SiteSeenThrough = "2024-03-20T08:00:00Z";
  o.NeverPairedLimit = 6;
  const TodayView v = Today(*db, o, now);

  std::vector<std::string> starts;
  for (const UpcomingMeeting& m : v.Meetings) starts.push_back(m.StartAt);
  EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-21T22:00:00.000Z", "2024-03-29T20:59:00.000Z"}));
  EXPECT_EQ(v.Meetings.at(0).NameA, "E L");
  EXPECT_EQ(v.Meetings.at(0).NameB, "F L");

  ASSERT_EQ(v.Waiting.size(), 2u);
  EXPECT_EQ(v.Waiting[0].PairID, quiet);
  EXPECT_EQ(v.Waiting[0].Days, 50);
  EXPECT_EQ(v.Waiting[1].PairID, met);
  EXPECT_EQ(v.Waiting[1].LastActivity, "2024-02-25T18:00:00.000Z");
  EXPECT_EQ(v.WaitingTotal, 2);

  std::vector<std::int64_t> lonely;
  for (const CardLine& line : v.NeverPaired) lonely.push_back(line.ID);
  // Longest waiting first; the frozen card and every card that was in meetings stay out.
  EXPECT_EQ(lonely, (std::vector<std::int64_t>{purim, adar2, adar1, civil, web1, web2}));
  EXPECT_EQ(v.NeverPairedTotal, 7);  // the local card of the 21st beyond the limit
  EXPECT_EQ(v.NeverPaired.front().WaitingDays, 1542);

  ASSERT_EQ(v.NewFromSite.size(), 1u);
  EXPECT_EQ(v.NewFromSite[0].ID, web2);
  EXPECT_EQ(v.NewFromSiteTotal, 1);

  ASSERT_EQ(v.Birthdays.size(), 2u);
  for (const Birthday& bd : v.Birthdays) {
    EXPECT_EQ(bd.Date, "2024-03-24");  // 14 Adar II 5784
    EXPECT_EQ(bd.HebrewMonth, 13);
    EXPECT_EQ(bd.HebrewDay, 14);
  }
  EXPECT_EQ(v.Birthdays[0].ID, adar2);  // "AdarB L" before "Purim L"
  EXPECT_EQ(v.Birthdays[0].Age, 24);
  EXPECT_EQ(v.Birthdays[1].ID, purim);
  EXPECT_EQ(v.Birthdays[1].Age, 23);
}

TEST_F(OverviewTest, TheSeenMarkOnlyMovesForward) {
  AdvanceSetting(*db, "mark", "2024-03-21T08:00:00Z");
  AdvanceSetting(*db, "mark", "2024-03-20T08:00:00Z");
  EXPECT_EQ(ReadSetting(*db, "mark"), "2024-03-21T08:00:00Z");
  WriteSetting(*db, "days", "7");
  WriteSetting(*db, "days", "30");
  EXPECT_EQ(ReadSetting(*db, "days"), "30");
  EXPECT_FALSE(ReadSetting(*db, "missing"));
}

TEST_F(OverviewTest, PairsOfAnOlderFileGetAHistoryFromTheirRows) {
  // A file of a release without the history: its pairs are written with the triggers gone.
  const std::int64_t a = card("2024-01-01T00:00:00Z", "A", "male"), b = card("2024-01-01T00:00:00Z", "B", "female");
  const std::int64_t c = card("2024-01-01T00:00:00Z", "C", "male"), d = card("2024-01-01T00:00:00Z", "D", "female");
  db->With([](SQLite::Database& s) {
    s.exec("DROP TRIGGER trg_pair_events_insert; DROP TRIGGER trg_pair_events_status; DROP TABLE pair_events;");
  });
  const std::int64_t p1 = pair("2024-01-10T10:00:00Z", a, b, "in_meetings");
  setStatus("2024-02-10T10:00:00Z", p1, "interested");
  pair("2024-01-10T10:00:00Z", c, d, "rejected");
  db.reset();
  db = store::Store::Open(home.Root() / "k.db");
  const DashboardView v = Dashboard(*db, at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(month(v, "2024-01").Started, 1);
  EXPECT_EQ(month(v, "2024-02").Weddings, 1);
  // Opening again adds nothing twice.
  db.reset();
  db = store::Store::Open(home.Root() / "k.db");
  const DashboardView again = Dashboard(*db, at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(month(again, "2024-01").Started, 1);
  EXPECT_EQ(month(again, "2024-02").Weddings, 1);
}

}  // namespace
}  // namespace kelvarinth::overview
