/*
 * Runs Repo's saves, reads, status writes and deletes against the database of a TestDB, whose
 * clock stands at 2025-06-01 12:00 UTC until a test moves it. Most expectations are made on cards
 * read back, so they cover what was stored as well as what was returned. The failure tests also
 * check that a refused save leaves the earlier card and its references untouched.
 */
#include "candidate/repo.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "candidate/test_db.hpp"
#include "candidate/text_limits.hpp"

namespace kelvarinth::candidate {
namespace {

using namespace std::chrono_literals;

TEST(CandidateRepoTest, NewCardGetsDefaultsAndEqualTimeStamps) {
  TestDB t;
  const Candidate c = t.card("Dina", "Cohen", "2000-01-01");
  EXPECT_NE(c.ID, 0);
  EXPECT_EQ(c.Status, "active");
  EXPECT_EQ(c.SyncStatus, "local_only");
  EXPECT_EQ(c.CreatedAt, "2025-06-01T12:00:00Z");
  EXPECT_EQ(c.UpdatedAt, c.CreatedAt);
  // 1 January 2000 was 23 Tevet 5760, with Tevet as month 10 counted from Nisan. By June 2025, in
  // 5785, both birthdays of that year have passed, so both ages are 25.
  EXPECT_EQ((std::tuple{c.BirthHY, c.BirthHM, c.BirthHD}), (std::tuple{5760, 10, 23}));
  EXPECT_EQ(c.Age, 25);
  EXPECT_EQ(c.HebrewAge, 25);
  EXPECT_EQ(c.HebrewBirthLabel, "כ״ג בטֵבֵת ה'תש״ס");
  EXPECT_TRUE(c.References.empty());
  EXPECT_FALSE(c.Photos.has_value());
}

TEST(CandidateRepoTest, SaveKeepsCreatedAtAndRenewsUpdatedAt) {
  TestDB t;
  Candidate c = t.card("Dina", "Cohen");
  // The clock moves so that a renewed stamp differs from the one given at creation.
  t.now += 1h;
  c.BirthDate = "2000-01-01";
  c.BirthHY = 5000;  // the Gregorian date wins on save
  c.Age = 99;        // computed fields sent back are ignored
  c.MatchPartnerName = "x";
  const Candidate saved = t.repo.Upsert(c);
  EXPECT_EQ(saved.CreatedAt, "2025-06-01T12:00:00Z");
  EXPECT_EQ(saved.UpdatedAt, "2025-06-01T13:00:00Z");
  EXPECT_EQ(saved.BirthHY, 5760);
  EXPECT_EQ(saved.Age, 25);
  EXPECT_EQ(saved.MatchPartnerName, "");
}

TEST(CandidateRepoTest, InvalidBirthDateKeepsTheTypedHebrewDate) {
  TestDB t;
  Candidate c;
  // Not a date in the form the save converts, so there is nothing to derive the Hebrew date from
  // and the typed parts must survive.
  c.BirthDate = "01/01/2000";
  c.BirthHY = 5750;
  c.BirthHM = 13;
  c.BirthHD = 2;
  const Candidate saved = t.repo.Upsert(c);
  EXPECT_EQ((std::tuple{saved.BirthHY, saved.BirthHM, saved.BirthHD}), (std::tuple{5750, 13, 2}));
  EXPECT_EQ(saved.BirthDate, "01/01/2000");
}

TEST(CandidateRepoTest, ReferencesAreRenumberedInSentOrderWithNewIdentifiers) {
  TestDB t;
  Candidate c;
  // The sort orders 5, 2, 9 contradict the list order on purpose: the list order must win and be
  // stored as 0, 1, 2. The ids from 100 up and the card id 55 must be replaced, and the reference
  // with no text still counts as one.
  c.References = {{100, 55, "A", "1", "", 5}, {101, 55, "B", "2", "", 2}, {102, 55, "", "", "", 9}};
  Candidate saved = t.repo.Upsert(c);
  ASSERT_EQ(saved.References.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(saved.References[i].SortOrder, static_cast<std::int64_t>(i));
    EXPECT_EQ(saved.References[i].CandidateID, saved.ID);
    EXPECT_LT(saved.References[i].ID, 100);
  }
  EXPECT_EQ(saved.References[0].Name, "A");
  EXPECT_EQ(saved.References[1].Name, "B");
  const auto firstIDs = saved.References[0].ID;
  saved.References.pop_back();
  const Candidate again = t.repo.Upsert(saved);
  ASSERT_EQ(again.References.size(), 2u);
  // A save deletes and reinserts the references, so even an unchanged one gets a new id. The
  // greater id also shows that the number of a deleted row is not used again.
  EXPECT_GT(again.References[0].ID, firstIDs);
}

TEST(CandidateRepoTest, AFailingReferenceLeavesTheStoredCardAsItWas) {
  TestDB t;
  Candidate c;
  c.FirstName = "Before";
  c.References = {{0, 0, "kept", "", "", 0}};
  c = t.repo.Upsert(c);
  t.db->With([](SQLite::Database& db) {
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON references_tbl WHEN NEW.name = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  c.FirstName = "After";
  // By the time "boom" is refused, the card row is updated, the old reference deleted and "fine"
  // inserted. ABORT undoes only the failing statement, so the old card can come back only if the
  // whole transaction is rolled back.
  c.References = {{0, 0, "fine", "", "", 0}, {0, 0, "boom", "", "", 0}};
  EXPECT_THROW(t.repo.Upsert(c), store::DbError);
  const Candidate stored = t.repo.Get(c.ID);
  EXPECT_EQ(stored.FirstName, "Before");
  ASSERT_EQ(stored.References.size(), 1u);
  EXPECT_EQ(stored.References[0].Name, "kept");
}

TEST(CandidateRepoTest, MissingCardsAreNotFound) {
  TestDB t;
  Candidate ghost;
  ghost.ID = 42;
  ghost.References = {{0, 0, "r", "", "", 0}};
  EXPECT_THROW(t.repo.Upsert(ghost), NotFound);
  EXPECT_THROW(t.repo.Get(42), NotFound);
  EXPECT_THROW(t.repo.GetByExternalID("   "), NotFound);
  EXPECT_THROW(t.repo.GetByExternalID("nope"), NotFound);
  // The refused save of card 42 must not leave its reference behind without a card.
  EXPECT_EQ(t.db->With([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM references_tbl").getInt(); }), 0);
}

TEST(CandidateRepoTest, ExternalIdentifiers) {
  TestDB t;
  Candidate web;
  web.ExternalID = "abc";
  web.SyncStatus = "from_web";
  web.References = {{0, 0, "r", "", "", 0}};
  const auto saved = t.repo.Upsert(web);
  // Has no external ID, so it must be missing from the list checked at the end.
  t.card("Local", "Only");
  const auto found = t.repo.GetByExternalID("  abc \n");
  EXPECT_EQ(found.ID, saved.ID);
  EXPECT_EQ(found.SyncStatus, "from_web");
  EXPECT_EQ(found.References.size(), 1u);
  EXPECT_EQ(t.repo.ListExternalIDs(), std::vector<std::string>{"abc"});
}

TEST(CandidateRepoTest, StatusWritesAndUpdateTimes) {
  TestDB t;
  const auto id = t.card("A", "B").ID;
  t.now += 1h;
  t.repo.SetStatus(id, "married");
  EXPECT_EQ(t.repo.Get(id).UpdatedAt, "2025-06-01T13:00:00Z");
  t.now += 1h;
  t.repo.SetStatusQuiet(id, "no such word");  // stored as given
  auto c = t.repo.Get(id);
  EXPECT_EQ(c.Status, "no such word");
  EXPECT_EQ(c.UpdatedAt, "2025-06-01T13:00:00Z");
  t.repo.ForceUpdatedAt(id, "  ");
  EXPECT_EQ(t.repo.Get(id).UpdatedAt, "2025-06-01T13:00:00Z");
  t.repo.ForceUpdatedAt(id, " 2024-05-01 15:30:00 ");
  EXPECT_EQ(t.repo.Get(id).UpdatedAt, "2024-05-01 15:30:00");
  t.repo.SetStatus(999, "active");  // no row: nothing happens
}

// A card past the sizes a person types is refused whole, naming the field, and the stored
// card stays as it was.
TEST(CandidateRepoTest, TextsPastTheirSizeAreRefusedNamingTheField) {
  TestDB t;
  const Candidate stored = t.card("A", "B");
  const std::string field(kMaxFieldBytes + 1, 'x');
  const std::string fits(kMaxFieldBytes, 'x');
  struct Case {
    const char* what;
    std::function<void(Candidate&)> edit;
    const char* error;  // nullptr: saved
  };
  // In "references together" neither text is too long alone: 65,536 - 1,000 = 64,536 bytes and
  // 65,536 - 60,000 = 5,536 bytes, but their sum of 70,072 passes the 65,536 allowed for the list.
  const Case cases[] = {
      {"notes at the limit", [&](Candidate& c) { c.ShadchanNotes = fits; }, nullptr},
      {"notes", [&](Candidate& c) { c.ShadchanNotes = field; }, "the field \"shadchanNotes\" is longer than 64 KiB"},
      {"first name", [&](Candidate& c) { c.FirstName = field; }, "the field \"firstName\" is longer than 64 KiB"},
      {"references together",
       [&](Candidate& c) { c.References = {Reference{.Name = fits.substr(1000)}, Reference{.Note = fits.substr(60'000)}}; },
       "the field \"references\" is longer than 64 KiB"},
      {"the whole card",
       [&](Candidate& c) {
         // Each field is exactly at its own limit, but 17 times 64 KiB is 1,088 KiB, past the
         // 1,024 KiB of a whole card.
         for (std::string* s : {&c.ShadchanNotes, &c.PrivateNotes, &c.WantNotes, &c.Hobbies, &c.Personality, &c.Health,
                                &c.FamilyBackground, &c.Appearance, &c.Address, &c.Workplace, &c.School, &c.Education,
                                &c.Occupation, &c.Style, &c.Religiosity, &c.City, &c.Community})
           *s = fits;
       },
       "the card is longer than 1 MiB"},
  };
  for (const auto& c : cases) {
    // Every case starts from the card as first read, although the first case saves a change to it.
    // The later ones still get the size error, because sizes are checked before versions are
    // compared.
    Candidate edited = stored;
    c.edit(edited);
    if (!c.error) {
      EXPECT_NO_THROW(t.repo.Upsert(edited)) << c.what;
      continue;
    }
    // Read anew for each refused case, since the first case has changed the stored notes.
    const Candidate before = t.repo.Get(stored.ID);
    try {
      t.repo.Upsert(edited);
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
    EXPECT_EQ(t.repo.Get(stored.ID), before) << c.what;
  }
  EXPECT_THROW(t.repo.SetStatus(stored.ID, field), Error);
}

TEST(CandidateRepoTest, DeleteRemovesTheCardAndItsReferences) {
  TestDB t;
  Candidate c;
  c.References = {{0, 0, "r", "", "", 0}};
  const auto id = t.repo.Upsert(c).ID;
  t.repo.Delete(id);
  EXPECT_THROW(t.repo.Get(id), NotFound);
  // Delete names only the candidates table, so this count checks that the schema removes the
  // references too.
  EXPECT_EQ(t.db->With([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM references_tbl").getInt(); }), 0);
  // Identifiers are never handed out twice.
  EXPECT_GT(t.card("New", "Card").ID, id);
}

}  // namespace
}  // namespace kelvarinth::candidate
