/*
 * Runs the pair repository against a real SQLite file in a temporary home. Each test builds its
 * own PairDB, so rows and ids start afresh, and moves the clock by hand to get predictable
 * timestamps.
 */
#include "pairs/repo.hpp"

#include <gtest/gtest.h>

#include "temp_home.hpp"

namespace kelvarinth::pairs {
namespace {

using namespace std::chrono_literals;

// Member order matters: the store opens its file inside home, and repo refers to both the store
// and the clock value. Destruction runs the other way round. The clock lambda captures this, so a
// PairDB must not be copied or moved.
struct PairDB {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::June / 1 / 2025};
  Repo repo{*db, [this] { return now; }};

  // Cards 1..n.
  explicit PairDB(int n = 10) {
    // Pairs refer to existing cards, so the cards must be there before the first Upsert.
    db->With([&](SQLite::Database& d) {
      for (int i = 0; i < n; ++i) d.exec("INSERT INTO candidates(created_at, updated_at) VALUES('x', 'x')");
    });
  }
};

TEST(PairRepoTest, OneRowForTwoCandidatesInEitherOrder) {
  PairDB t;
  const Pair p = t.repo.Upsert(7, 3, "in_meetings", 80, "", "");
  EXPECT_EQ((std::tuple{p.CandidateAID, p.CandidateBID, p.LowID, p.HighID}), (std::tuple{7, 3, 3, 7}));
  EXPECT_EQ(p.CreatedAt, "2025-06-01T00:00:00Z");
  EXPECT_EQ(t.repo.GetByCandidates(3, 7), p);
  EXPECT_EQ(t.repo.Get(p.ID), p);

  // The hour makes a changed UpdatedAt differ from CreatedAt, which has to stay as it was.
  t.now += 1h;
  const Pair again = t.repo.Upsert(3, 7, "rejected", 0, "distance", "far");
  EXPECT_EQ(again.ID, p.ID);
  // The second call names 3 first, yet the row keeps the order of the call that created it.
  EXPECT_EQ((std::tuple{again.CandidateAID, again.CandidateBID}), (std::tuple{7, 3}));
  EXPECT_EQ(again.CreatedAt, p.CreatedAt);
  EXPECT_EQ(again.UpdatedAt, "2025-06-01T01:00:00Z");
  EXPECT_EQ(again.Status, "rejected");
  EXPECT_EQ(again.Reason, "distance");

  // An empty status keeps the row's, but score, reason and notes are replaced.
  const Pair kept = t.repo.Upsert(7, 3, "", 55, "", "");
  EXPECT_EQ(kept.Status, "rejected");
  EXPECT_EQ((std::tuple{kept.Score, kept.Reason, kept.Notes}), (std::tuple{55, "", ""}));
}

TEST(PairRepoTest, Refusals) {
  PairDB t;
  try {
    t.repo.Upsert(4, 4, "in_meetings", 0, "", "");
    // Reached only if Upsert did not throw.
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot pair a candidate with themselves");
  }
  EXPECT_THROW(t.repo.Upsert(4, 99, "in_meetings", 0, "", ""), store::DbError);  // no card 99
  EXPECT_THROW(t.repo.Get(1), NotFound);
  EXPECT_THROW(t.repo.GetByCandidates(1, 2), NotFound);
  // Writes to a missing row are silent, whereas the reads above throw.
  EXPECT_NO_THROW(t.repo.SetStatus(12345, "dropped"));
  EXPECT_NO_THROW(t.repo.HardDelete(12345));
}

TEST(PairRepoTest, DeletedRowsAreHiddenButKeepTheirSlot) {
  PairDB t;
  const Pair p = t.repo.Upsert(1, 2, "in_meetings", 70, "", "");
  t.repo.Delete(p.ID);
  EXPECT_TRUE(t.repo.ListActive().empty());
  EXPECT_TRUE(t.repo.PairInfoMap(1).empty());
  EXPECT_TRUE(t.repo.ActivePartnerMap().empty());
  // Lists and maps hide the deleted row, but a direct lookup still finds it.
  EXPECT_EQ(t.repo.GetByCandidates(2, 1).Status, "deleted");
  const Pair reused = t.repo.Upsert(2, 1, "in_meetings", 60, "", "");
  EXPECT_EQ(reused.ID, p.ID);
  EXPECT_EQ(reused.CandidateAID, 1);
  t.repo.HardDelete(p.ID);
  EXPECT_THROW(t.repo.Get(p.ID), NotFound);
  // The table is empty by now, yet the new id must be higher than the old one: an id is not handed
  // out again after a hard delete.
  EXPECT_GT(t.repo.Upsert(1, 2, "in_meetings", 0, "", "").ID, p.ID);
}

TEST(PairRepoTest, ListsByStatus) {
  PairDB t;
  const std::pair<std::int64_t, const char*> rows[] = {{2, "suggested"}, {3, "in_meetings"}, {4, "interested"},
                                                       {5, "rejected"},  {6, "dropped"},     {7, "closed"},
                                                       {8, "deleted"}};
  // A minute between the rows gives each its own updated_at, so the order of ListActive is
  // settled. Odd partners are stored as (1, partner) and even ones as (partner, 1), so candidate 1
  // is tested on both sides.
  for (const auto& [partner, status] : rows) {
    t.now += 1min;
    t.repo.Upsert(partner % 2 ? 1 : partner, partner % 2 ? partner : 1, status, 0, "r", "n");
  }

  std::vector<std::string> active;
  for (const auto& p : t.repo.ListActive()) active.push_back(p.Status);
  EXPECT_EQ(active, (std::vector<std::string>{"interested", "in_meetings", "suggested"}));  // newest first

  // Partners 2 (suggested) and 8 (deleted) are missing because neither status blocks.
  const std::map<std::int64_t, std::string> blocked{{3, "in_meetings"}, {4, "interested"}, {5, "rejected"},
                                                    {6, "dropped"},     {7, "closed"}};
  EXPECT_EQ(t.repo.BlockedPartnerIDs(1, false), blocked);
  auto withoutRejected = blocked;
  withoutRejected.erase(5);
  EXPECT_EQ(t.repo.BlockedPartnerIDs(1, true), withoutRejected);

  const auto info = t.repo.PairInfoMap(1);
  // Seven rows were written and only the deleted one is hidden.
  EXPECT_EQ(info.size(), 6u);
  EXPECT_FALSE(info.contains(8));
  EXPECT_EQ(info.at(5), (PairInfo{"rejected", "r", "n"}));
  EXPECT_EQ(t.repo.PairStatusMap(1).at(2), "suggested");
  EXPECT_TRUE(t.repo.PairInfoMap(9).empty());
}

TEST(PairRepoTest, ActivePartnerMapHasBothSides) {
  PairDB t;
  EXPECT_TRUE(t.repo.ListActive().empty());
  t.repo.Upsert(4, 9, "in_meetings", 0, "", "");
  // A rejected pair must leave no entry for either candidate.
  t.repo.Upsert(2, 5, "rejected", 0, "", "");
  const std::map<std::int64_t, ActivePartner> want{{4, {9, "in_meetings"}}, {9, {4, "in_meetings"}}};
  EXPECT_EQ(t.repo.ActivePartnerMap(), want);
}

}  // namespace
}  // namespace kelvarinth::pairs
