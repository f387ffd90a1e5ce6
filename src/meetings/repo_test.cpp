#include "meetings/repo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "pairs/repo.hpp"
#include "temp_home.hpp"

namespace kelvarinth::meetings {
namespace {

using namespace std::chrono;

struct Fixture {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  system_clock::time_point now = sys_days{May / 1 / 2024} + hours(15) + minutes(30);
  Repo repo{*db, [this] { return now; }};
  pairs::Repo pairs{*db, [this] { return now; }};
  std::int64_t pairA = 0, pairB = 0;

  Fixture() {
    db->Transaction([](SQLite::Database& db) {
      for (int i = 0; i < 3; ++i) db.exec("INSERT INTO candidates (created_at, updated_at) VALUES ('x', 'x')");
    });
    pairA = pairs.Upsert(1, 2, "in_meetings", 80, "", "").ID;
    pairB = pairs.Upsert(1, 3, "in_meetings", 70, "", "").ID;
  }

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
  EXPECT_EQ(f.repo.ListByPair(f.pairA), std::vector<Meeting>{m});
}

TEST(MeetingsRepo, UpdateNeverMovesTheMeetingToAnotherPair) {
  Fixture f;
  Meeting m = f.add(f.pairA, "coffee", "2024-05-02T18:00:00.000Z");
  f.now += hours(1);
  m.MatchPairID = f.pairB;
  m.Title = "dinner";
  m.Color = "#ff0000";
  const Meeting saved = f.repo.Upsert(m);
  EXPECT_EQ(saved.UpdatedAt, "2024-05-01T16:30:00Z");
  EXPECT_TRUE(f.repo.ListByPair(f.pairB).empty());
  const auto stored = f.repo.ListByPair(f.pairA);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Title, "dinner");
  EXPECT_EQ(stored[0].Color, "#ff0000");
  EXPECT_EQ(stored[0].CreatedAt, "2024-05-01T15:30:00Z");
  EXPECT_EQ(stored[0].UpdatedAt, "2024-05-01T16:30:00Z");

  Meeting ghost = m;
  ghost.ID = m.ID + 100;
  EXPECT_NO_THROW(f.repo.Upsert(ghost)) << "an identifier without a row changes nothing";
  EXPECT_EQ(f.repo.ListByPair(f.pairA).size(), 1u);
}

TEST(MeetingsRepo, ListSortsByStartAndDeleteRemoves) {
  Fixture f;
  f.add(f.pairA, "later", "2024-06-01T10:00:00.000Z");
  const Meeting undated = f.add(f.pairA, "undated", "");
  f.add(f.pairA, "sooner", "2024-05-03T10:00:00.000Z");
  f.add(f.pairB, "other pair", "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(titles(f.repo.ListByPair(f.pairA)), (std::vector<std::string>{"undated", "sooner", "later"}));

  f.repo.Delete(undated.ID);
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
  f.pairs.HardDelete(f.pairB);
  EXPECT_TRUE(f.repo.ListByPair(f.pairB).empty());
  EXPECT_THROW(f.add(f.pairB, "orphan", ""), store::DbError) << "the pair must exist";
}

TEST(MeetingJson, KeysAndTypes) {
  using nlohmann::json;
  const Meeting m = json::parse(R"({"id": 4, "matchPairId": 2, "title": "t", "startAt": "s", "color": null})").get<Meeting>();
  EXPECT_EQ(m, (Meeting{.ID = 4, .MatchPairID = 2, .Title = "t", .StartAt = "s"}));
  const json j = m;
  for (const char* key : {"id", "matchPairId", "title", "body", "startAt", "endAt", "color", "status", "createdAt",
                          "updatedAt"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  try {
    json::parse(R"({"matchPairId": "2"})").get<Meeting>();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "matchPairId: expected integer");
  }
}

}  // namespace
}  // namespace kelvarinth::meetings
