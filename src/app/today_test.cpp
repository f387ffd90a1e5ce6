/*
 * Runs the daily view's operations through an App set up on a temporary home, with a shell that
 * records save questions and answers them from a field. Each test builds its own Started, so no
 * stored state passes between them. Where meetings are needed, candidates are added first, then
 * paired, then given meetings, and the checks look at return values, error texts, recorded
 * questions and the saved file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as written, which the check for \r\n relies on.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Members are built in this order and destroyed in reverse, so the home and the shell exist before
// the App and outlive it. The destructor body shuts the App down while all three are still there.
struct Started {
  testsupport::TempHome home;
  testsupport::RecordingShell shell;
  App app{shell, DefaultDeployment()};
  Started() { app.startup(); }
  ~Started() { app.shutdown(); }
  std::int64_t add(std::string first, std::string gender) {
    candidate::Candidate c;
    c.FirstName = std::move(first);
    c.LastName = "Levi";
    c.Gender = std::move(gender);
    return app.UpsertCandidate(c).ID;
  }
  // The end equals the start, as for meetings saved by the program. An empty start makes a meeting
  // without a time.
  meetings::Meeting meet(std::int64_t pairID, const std::string& start, const std::string& body = "") {
    meetings::Meeting m;
    m.MatchPairID = pairID;
    m.Title = "Cafe";
    m.Body = body;
    m.StartAt = start;
    m.EndAt = start;
    return app.UpsertMeeting(m);
  }
};

// An empty result means nothing was thrown, so a call that wrongly succeeds fails the comparison
// with its expected message.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TodayOperations, RefuseWhatThePageCannotMean) {
  Started s;
  const std::int64_t pair = s.app.StartMeetings(s.add("Dana", "female"), s.add("Yossi", "male"), 80).ID;
  const std::int64_t untimed = s.meet(pair, "").ID;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The dates cover a day that does not exist, a reversed range, missing leading zeros, empty text
  // and a valid range without meetings. 0 and 366 lie just outside the accepted limits, and
  // untimed + 100 is an id no meeting here has.
  const Case cases[] = {
      {[&] { s.app.ExportMeetingsCalendar("2024-02-30", "2024-03-01"); }, "invalid date range"},
      {[&] { s.app.ExportMeetingsCalendar("2024-03-02", "2024-03-01"); }, "invalid date range"},
      {[&] { s.app.ExportMeetingsCalendar("2024-3-1", "2024-03-02"); }, "invalid date range"},
      {[&] { s.app.ExportMeetingsCalendar("", ""); }, "invalid date range"},
      {[&] { s.app.ExportMeetingsCalendar("2001-01-01", "2001-12-31"); }, "no meetings between these dates"},
      {[&] { s.app.AddMeetingToCalendar(untimed); }, "meeting has no date and time"},
      {[&] { s.app.AddMeetingToCalendar(untimed + 100); }, "sql: no rows in result set"},
      {[&] { s.app.SaveTodaySettings(0); }, "waiting days must be between 1 and 365"},
      {[&] { s.app.SaveTodaySettings(366); }, "waiting days must be between 1 and 365"},
      {[&] { s.app.MarkSiteCardsSeen("yesterday"); }, "invalid time stamp"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.call), c.message);
  EXPECT_TRUE(s.shell.Asked().empty()) << "nothing is asked before the input is known to be good";
}

TEST(TodayOperations, CalendarFilesGoWhereTheUserChoseAndACancelWritesNothing) {
  Started s;
  const std::int64_t pair = s.app.StartMeetings(s.add("Dana", "female"), s.add("Yossi", "male"), 80).ID;
  const std::int64_t m = s.meet(pair, "2024-05-01T17:30:00.000Z", "bring the book").ID;
  // Lies outside the exported range in every time zone, as the first meeting lies inside it: 17:30
  // UTC on 3 May is 3 or 4 May locally, and on 1 May it is 1 or 2 May.
  s.meet(pair, "2024-05-03T17:30:00.000Z");

  // Given without an extension, so the export has to add ".ics" itself.
  s.shell.answer = (s.home.Root() / "mine").string();
  const std::string path = s.app.ExportMeetingsCalendar("2024-05-01", "2024-05-02");
  EXPECT_EQ(path, s.shell.answer + ".ics");
  const std::string text = readFile(path);
  EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\r\n"));
  // The two positions would also match if there were no event at all; the SUMMARY check below
  // shows that one is there.
  EXPECT_EQ(text.find("BEGIN:VEVENT"), text.rfind("BEGIN:VEVENT")) << "only the meeting of the range";
  EXPECT_NE(text.find("SUMMARY:Dana Levi & Yossi Levi · Cafe"), std::string::npos);
  EXPECT_NE(text.find("DESCRIPTION:bring the book"), std::string::npos);
  EXPECT_EQ(s.shell.Asked().back().suggestedName, "meetings_2024-05-01_2024-05-02.ics");
  EXPECT_EQ(s.shell.Asked().back().filterPattern, "*.ics");
  EXPECT_FALSE(fs::exists(path + ".part"));

  // An empty answer stands for a cancelled dialog. The suggested name is still recorded, which
  // shows that the question was asked.
  s.shell.answer = "";
  EXPECT_EQ(s.app.AddMeetingToCalendar(m), "");
  EXPECT_EQ(s.shell.Asked().back().suggestedName, "meeting_" + std::to_string(m) + ".ics");
}

TEST(TodayOperations, TheWaitingDaysAreKeptAndUsed) {
  Started s;
  // Nothing is stored in a fresh home yet, so this is the default.
  EXPECT_EQ(s.app.TodaySettings()["waitingDays"], 14);
  s.app.SaveTodaySettings(30);
  EXPECT_EQ(s.app.TodaySettings()["waitingDays"], 30);
  const nlohmann::json today = s.app.Today();
  EXPECT_EQ(today["waitingDays"], 30);
  // No cards exist here, so this also holds the lists to being empty arrays rather than null or
  // absent.
  for (const char* key : {"meetings", "waiting", "neverPaired", "newFromSite", "birthdays"}) {
    EXPECT_TRUE(today[key].is_array()) << key;
  }
}

}  // namespace
}  // namespace kelvarinth::app
