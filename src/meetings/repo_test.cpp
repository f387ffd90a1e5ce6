/*
 * Checks the meetings repository against a real database in a temporary home, and the JSON form of
 * Meeting on its own. Every repository test builds its own Fixture, so no rows pass from one test
 * to another. The fixture's clock stands still until a test moves it, which lets time stamps be
 * compared as exact text. Stale saves are played out by keeping two copies of one meeting and
 * saving them one after the other.
 */
#include "meetings/repo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "pairs/repo.hpp"
#include "temp_home.hpp"

namespace kelvarinth::meetings {
namespace {

using namespace std::chrono;

// Member order matters: both repositories hold a reference to the store and the store's file lies
// in the home, so they are built in this order and destroyed in reverse. The clock lambdas capture
// this, so a Fixture must stay where it was built.
struct Fixture {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  // Read at each save through the lambdas below, so adding an hour here changes the stamps of
  // later saves only.
  system_clock::time_point now = sys_days{May / 1 / 2024} + hours(15) + minutes(30);
  Repo repo{*db, [this] { return now; }};
  pairs::Repo pairs{*db, [this] { return now; }};
  std::int64_t pairA = 0, pairB = 0;

  Fixture() {
    db->Transaction([](SQLite::Database& db) {
      // These rows stand for the candidate ids 1, 2 and 3 that the pairs below are made from.
      for (int i = 0; i < 3; ++i) db.exec("INSERT INTO candidates (created_at, updated_at) VALUES ('x', 'x')");
    });
    pairA = pairs.Upsert(1, 2, "in_meetings", 80, "", "").ID;
    pairB = pairs.Upsert(1, 3, "in_meetings", 70, "", "").ID;
  }

  // Colour and status stay empty, so each meeting added here also goes through the defaults of
  // Upsert.
  Meeting add(std::int64_t pair, const std::string& title, const std::string& start) {
    Meeting m;
    m.MatchPairID = pair;
    m.Title = title;
    m.StartAt = m.EndAt = start;
    return repo.Upsert(m);
  }
};

std::vector<std::string> titles(const std::vector<Meeting>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.Title);
  return out;
}

TEST(MeetingsRepo, InsertFillsDefaultsAndTimes) {
  Fixture f;
  const Meeting m = f.add(f.pairA, "coffee", "2024-05-02T18:00:00.000Z");
  EXPECT_GT(m.ID, 0);
  EXPECT_EQ(m.Color, "#3b82f6");
  EXPECT_EQ(m.Status, "planned");
  EXPECT_EQ(m.CreatedAt, "2024-05-01T15:30:00Z");
  EXPECT_EQ(m.UpdatedAt, m.CreatedAt);
  // Comparing whole records shows that Upsert returned the same row that the list reads.
  EXPECT_EQ(f.repo.ListByPair(f.pairA), std::vector<Meeting>{m});
}

TEST(MeetingsRepo, UpdateNeverMovesTheMeetingToAnotherPair) {
  Fixture f;
  Meeting m = f.add(f.pairA, "coffee", "2024-05-02T18:00:00.000Z");
  // With the clock an hour on, an update that touched created_at would show 16:30 there instead of
  // 15:30.
  f.now += hours(1);
  m.MatchPairID = f.pairB;
  m.Title = "dinner";
  m.Color = "#ff0000";
  const Meeting saved = f.repo.Upsert(m);
  EXPECT_EQ(saved.UpdatedAt, "2024-05-01T16:30:00Z");
  // Both pairs are looked at: the meeting must be missing from the new one and still present, with
  // its other edits, in the old one.
  EXPECT_TRUE(f.repo.ListByPair(f.pairB).empty());
  const auto stored = f.repo.ListByPair(f.pairA);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Title, "dinner");
  EXPECT_EQ(stored[0].Color, "#ff0000");
  EXPECT_EQ(stored[0].CreatedAt, "2024-05-01T15:30:00Z");
  EXPECT_EQ(stored[0].UpdatedAt, "2024-05-01T16:30:00Z");

  EXPECT_EQ(saved.MatchPairID, f.pairA) << "what comes back is the row as stored";
}

TEST(MeetingsRepo, ListSortsByStartAndDeleteRemoves) {
  Fixture f;
  // The rows go in out of order, so a list in order of insertion would fail the check.
  f.add(f.pairA, "later", "2024-06-01T10:00:00.000Z");
  const Meeting undated = f.add(f.pairA, "undated", "");
  f.add(f.pairA, "sooner", "2024-05-03T10:00:00.000Z");
  // Without the filter by pair this one would come second, between the undated meeting and
  // "sooner".
  f.add(f.pairB, "other pair", "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(titles(f.repo.ListByPair(f.pairA)), (std::vector<std::string>{"undated", "sooner", "later"}));

  f.repo.Delete(undated.ID);
  // The row is already gone, and a repeated delete must stay quiet.
  EXPECT_NO_THROW(f.repo.Delete(undated.ID));
  EXPECT_EQ(titles(f.repo.ListByPair(f.pairA)), (std::vector<std::string>{"sooner", "later"}));
  EXPECT_TRUE(f.repo.ListByPair(9999).empty());
}

TEST(MeetingsRepo, FollowTheirPairRow) {
  Fixture f;
  f.add(f.pairA, "a", "2024-05-02T10:00:00.000Z");
  f.add(f.pairB, "b", "2024-05-02T10:00:00.000Z");
  f.pairs.Delete(f.pairA);  // soft: the log stays
  EXPECT_EQ(f.repo.ListByPair(f.pairA).size(), 1u);
  // Repo is not called to remove anything here; the meetings go with the pair's row through the
  // cascade.
  f.pairs.HardDelete(f.pairB);
  EXPECT_TRUE(f.repo.ListByPair(f.pairB).empty());
}

// Two editors of one pair's meetings: the second saves from what it read before the first
// wrote. What the second did not change keeps the first's work; a real clash, a meeting that
// is gone or a pair that is gone is refused in words, and nothing is written.
TEST(MeetingsRepo, AStaleSaveKeepsWhatWasWrittenSince) {
  // One row is one scenario. The functions are plain pointers, so their lambdas can capture
  // nothing and get the fixture and the meeting as arguments.
  struct Case {
    const char* name;
    void (*elsewhere)(Fixture&, Meeting& stored);  // the first editor's write
    void (*edit)(Meeting&);                        // the second editor's change of its copy
    bool sendBase;
    const char* error;  // "" = saved
    // A null title means that no meeting may be left; the wanted body is then not looked at.
    const char* wantTitle;
    const char* wantBody;
  };
  // In the first case the meeting is opened at version 1 and the first save makes it 2. The second
  // save still says 1, so it is merged: its title equals its base, which keeps "dinner", and its
  // changed body is taken. In the last case ID 0 turns the save into an insert, which reaches the
  // check of the pair.
  const Case cases[] = {
      {"different fields merge", [](Fixture& f, Meeting& m) { m.Title = "dinner"; f.repo.Upsert(m); },
       [](Meeting& m) { m.Body = "went well"; }, true, "", "dinner", "went well"},
      {"the same field clashes", [](Fixture& f, Meeting& m) { m.Title = "dinner"; f.repo.Upsert(m); },
       [](Meeting& m) { m.Title = "lunch"; }, true, kMeetingChanged, "dinner", ""},
      {"a stale save without its base", [](Fixture& f, Meeting& m) { m.Title = "dinner"; f.repo.Upsert(m); },
       [](Meeting& m) { m.Body = "went well"; }, false, kMeetingChanged, "dinner", ""},
      {"deleted elsewhere", [](Fixture& f, Meeting& m) { f.repo.Delete(m.ID); },
       [](Meeting& m) { m.Body = "went well"; }, true, kMeetingGone, nullptr, nullptr},
      {"its pair removed for good", [](Fixture& f, Meeting&) { f.pairs.HardDelete(f.pairA); },
       [](Meeting& m) { m.ID = 0; }, false, kPairGone, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const Meeting opened = f.add(f.pairA, "coffee", "2024-05-02T18:00:00.000Z");
    Meeting first = opened;
    c.elsewhere(f, first);
    Meeting second = opened;
    c.edit(second);
    // The base is the copy as it was opened, before the edit; the merge finds the edit by
    // comparing the two.
    if (c.sendBase) second.Base = std::make_shared<const Meeting>(opened);
    std::string error;
    try {
      f.repo.Upsert(second);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // Read after a refusal as well, to show that the first editor's row was left as it was.
    const auto stored = f.repo.ListByPair(f.pairA);
    if (!c.wantTitle) {
      EXPECT_TRUE(stored.empty());
      continue;
    }
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Title, c.wantTitle);
    EXPECT_EQ(stored[0].Body, c.wantBody);
  }
}

TEST(MeetingsRepo, EveryWriteRenewsTheVersionAndAnOlderCallerOverwrites) {
  Fixture f;
  Meeting m = f.add(f.pairA, "coffee", "");
  EXPECT_EQ(m.Version, 1);
  m.Title = "dinner";
  m = f.repo.Upsert(m);
  EXPECT_EQ(m.Version, 2);
  // Goes round Repo, yet counts as a write: the version moves from 2 to 3 here and to 4 with the
  // save below, so the counting is done in the database.
  f.db->With([&](SQLite::Database& db) { db.exec("UPDATE meetings SET body = 'by hand'"); });
  Meeting old = m;
  old.Version = 0;  // a caller that knows nothing of versions saves as it always did
  old.Title = "lunch";
  const Meeting saved = f.repo.Upsert(old);
  EXPECT_EQ(saved.Title, "lunch");
  // The old copy has an empty body, and with no version to compare, it replaces the text written
  // by hand.
  EXPECT_EQ(saved.Body, "");
  EXPECT_EQ(saved.Version, 4);
}

TEST(MeetingJson, KeysAndTypes) {
  using nlohmann::json;
  // Covers keys that are absent and a null colour; both must leave the member at its default
  // value.
  const Meeting m = json::parse(R"({"id": 4, "matchPairId": 2, "title": "t", "startAt": "s", "color": null})").get<Meeting>();
  EXPECT_EQ(m, (Meeting{.ID = 4, .MatchPairID = 2, .Title = "t", .StartAt = "s"}));
  const json j = m;
  for (const char* key : {"id", "matchPairId", "title", "body", "startAt", "endAt", "color", "status", "createdAt",
                          "updatedAt", "version"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  try {
    json::parse(R"({"matchPairId": "2"})").get<Meeting>();
    // Reached only if the wrong type was accepted, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "matchPairId: expected integer");
  }
}

}  // namespace
}  // namespace kelvarinth::meetings
