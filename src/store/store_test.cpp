/*
 * Runs the store against real SQLite files: schema and migration, connection settings,
 * constraints, rollback, nested writes, start-up inspection, suspension and change marks. Every
 * test begins with its own TempHome and opens files below its root; the home is declared first, so
 * it outlives the stores and leases opened in it. The helpers at the top take a plain connection,
 * which lets them run on a lease, inside With or Transaction, and on a migrated file alike.
 * Refusals are checked by exception type, by message or by SQLite's extended code, depending on
 * what a caller would rely on.
 */
#include "store/store.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <fstream>
#include <future>
#include <set>

#include "temp_home.hpp"

namespace kelvarinth::store {
namespace {

using testsupport::TempHome;

// Leaves out SQLite's internal objects, such as the automatic indexes behind UNIQUE constraints,
// so the expected lists name only what the schema declares. Returning a set makes the comparison
// independent of creation order.
std::set<std::string> names(SQLite::Database& db, const char* type) {
  SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite_%'");
  q.bind(1, type);
  std::set<std::string> out;
  while (q.executeStep()) out.insert(q.getColumn(0).getString());
  return out;
}

std::vector<std::string> columns(SQLite::Database& db, const std::string& table) {
  SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
  q.bind(1, table);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

// Shared by the new-file and the migration test, so both paths must end in the same schema. The
// sets are compared exactly: adding or dropping a table, index or trigger means changing the lists
// here. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectCurrentSchema(SQLite::Database& db) {
  EXPECT_EQ(names(db, "table"), (std::set<std::string>{"candidates", "references_tbl", "match_pairs", "meetings",
                                                         "candidate_photos", "candidate_search",
                                                         "candidate_search_stale", "card_imports",
                                                         "card_import_changes", "card_import_mappings", "outbox", "outbox_ended",
                                                         "pair_events", "app_settings"}));
  EXPECT_EQ(names(db, "index"),
            (std::set<std::string>{"idx_candidates_gender", "idx_candidates_status", "idx_candidates_city",
                                   "idx_candidates_name", "idx_refs_candidate", "idx_pairs_status", "idx_pairs_a",
                                   "idx_pairs_b", "idx_meetings_pair", "idx_cand_photos", "idx_search_phone_a",
                                   "idx_search_phone_b", "idx_search_email", "idx_search_name",
                                   "idx_candidates_external_id", "idx_import_changes", "idx_outbox_card",
                                   "idx_pair_events_pair", "idx_pair_events_at", "idx_pair_events_month", "idx_meetings_start",
                                   "idx_candidates_status_created", "idx_candidates_sync_created",
                                   "idx_candidates_birth_hebrew"}));
  EXPECT_EQ(names(db, "trigger"), (std::set<std::string>{"trg_search_insert", "trg_search_update", "trg_search_delete",
                                                           "trg_candidates_version", "trg_meetings_version",
                                                           "trg_pair_events_insert", "trg_pair_events_status"}));
  // The import's lookup by web identifier must not read the whole table.
  SQLite::Statement plan(db, "EXPLAIN QUERY PLAN SELECT id FROM candidates WHERE external_id=? LIMIT 1");
  ASSERT_TRUE(plan.executeStep());
  // Column 3 of the plan is its readable detail, which names the index when one is used. The
  // parameter can stay unbound because EXPLAIN QUERY PLAN does not run the SELECT.
  EXPECT_NE(plan.getColumn(3).getString().find("idx_candidates_external_id"), std::string::npos)
      << plan.getColumn(3).getString();
  auto cols = columns(db, "candidates");
  // Has to be an ASSERT: the next check steps back four places from the end, which is only valid
  // when that many columns exist.
  ASSERT_EQ(cols.size(), 47u);
  // ALTER TABLE appends a column at the end, so a new file must declare these four last, in this
  // order, to match a migrated one.
  EXPECT_EQ(std::vector<std::string>(cols.end() - 4, cols.end()),
            (std::vector<std::string>{"kehillah", "want_kehillah", "private_notes", "version"}));
  EXPECT_EQ(columns(db, "meetings").back(), "version");
  EXPECT_EQ(columns(db, "candidate_photos"), (std::vector<std::string>{"id", "candidate_id", "filename", "sort_order"}));
}

// Sets just a name and the two timestamps, so the insert works only while every other column may
// be left out. The returned id is the candidate's even when insert triggers write rows of their
// own, because SQLite restores the last rowid when a trigger ends.
std::int64_t insertCandidate(SQLite::Database& db, const char* name) {
  SQLite::Statement q(db, "INSERT INTO candidates(first_name, created_at, updated_at) VALUES(?, 'x', 'x')");
  q.bind(1, name);
  q.exec();
  return db.getLastInsertRowid();
}

// The table name is pasted into the SQL, since an identifier cannot be bound; pass fixed names
// only. COUNT(*) yields one row even for an empty table, so there is always a value to read.
std::int64_t count(SQLite::Database& db, const std::string& table) {
  return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

TEST(StoreTest, NewFileGetsTheWholeSchema) {
  TempHome home;
  auto s = Store::Open(home.Root() / "new.db");
  // Declared after the store, so the connection goes back before the store is destroyed.
  auto lease = s->Acquire();
  expectCurrentSchema(lease.Db());
}

TEST(StoreTest, FileOfTheFirstReleaseIsMigratedAndKeepsItsRows) {
  TempHome home;
  const auto path = home.Root() / "old.db";
  {
    // A plain connection builds the old file, so no migration step has touched it yet. The block
    // closes it before the store opens the same path.
    SQLite::Database old(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(BaseSchema());
    old.exec("INSERT INTO candidates(first_name, city, created_at, updated_at) VALUES('Dina', 'Haifa', 'a', 'b')");
    old.exec("INSERT INTO candidates(first_name, created_at, updated_at) VALUES('Avi', 'a', 'b')");
  }
  auto s = Store::Open(path);
  auto lease = s->Acquire();
  expectCurrentSchema(lease.Db());
  EXPECT_EQ(count(lease.Db(), "candidate_search_stale"), 2) << "the cards of an old file await their search copies";
  SQLite::Statement q(lease.Db(),
                      "SELECT first_name, city, kehillah, want_kehillah, private_notes FROM candidates ORDER BY id");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "Dina");
  EXPECT_EQ(q.getColumn(1).getString(), "Haifa");
  // Columns 2 to 4 did not exist when the rows were written; old rows must read as empty there.
  for (int i = 2; i < 5; ++i) EXPECT_EQ(q.getColumn(i).getString(), "");
  ASSERT_TRUE(q.executeStep());
  // Exactly two steps succeed, so the migration neither lost nor duplicated a row.
  EXPECT_FALSE(q.executeStep());
}

TEST(StoreTest, ReopeningACurrentFileSucceeds) {
  TempHome home;
  const auto path = home.Root() / "k.db";
  {
    // The block destroys the first store, so the second Open meets a finished file and has to run
    // the migration over it without failing or touching the row.
    auto s = Store::Open(path);
    s->With([](SQLite::Database& db) { insertCandidate(db, "Rivka"); });
  }
  auto s = Store::Open(path);
  EXPECT_EQ(s->With([](SQLite::Database& db) { return count(db, "candidates"); }), 1);
}

TEST(StoreTest, UnopenableFilesFailAsMigrate) {
  TempHome home;
  try {
    // SQLite creates a missing file but not a missing folder, so this open cannot succeed.
    Store::Open(home.Root() / "no-such-dir" / "k.db");
    FAIL() << "opened a file in a missing folder";
  } catch (const Error& e) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("migrate: ", 0), 0u) << e.what();
  }
  const auto junk = home.Root() / "junk.db";
  // The temporary stream is destroyed at the end of this statement, so the bytes are on file
  // before Open reads them.
  std::ofstream(junk) << std::string(4096, 'x');
  try {
    Store::Open(junk);
    FAIL() << "opened a file that is not a database";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "migrate: file is not a database");
  }
}

TEST(StoreTest, EveryConnectionEnforcesForeignKeysAndWaitsWhenBusy) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  auto first = s->Acquire();
  auto second = s->Acquire();  // the first is still out, so this one is newly opened
  // Both settings belong to a connection, not to the file, so checking one connection would prove
  // nothing about the next.
  for (SQLite::Database* db : {&first.Db(), &second.Db()}) {
    EXPECT_EQ(db->execAndGet("PRAGMA foreign_keys").getInt(), 1);
    EXPECT_EQ(db->execAndGet("PRAGMA busy_timeout").getInt(), 5000);
  }
}

TEST(StoreTest, DeletingACandidateCascades) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  s->With([](SQLite::Database& db) {
    auto a = insertCandidate(db, "A");
    auto b = insertCandidate(db, "B");
    db.exec(fmt::format("INSERT INTO references_tbl(candidate_id, name) VALUES({}, 'ref')", a));
    db.exec(fmt::format("INSERT INTO candidate_photos(candidate_id, filename) VALUES({}, 'p.jpg')", a));
    db.exec(fmt::format("INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, created_at, "
                        "updated_at) VALUES({0}, {1}, {0}, {1}, 'x', 'x')",
                        a, b));
    // The last rowid is the pair's id only because the pair was the latest insert on this
    // connection; another insert in between would attach the meeting to the wrong id.
    db.exec(fmt::format("INSERT INTO meetings(match_pair_id, created_at, updated_at) VALUES({}, 'x', 'x')",
                        db.getLastInsertRowid()));
    // The meeting refers to the pair and not to the candidate, so its removal shows that the
    // cascade runs through two levels.
    db.exec(fmt::format("DELETE FROM candidates WHERE id={}", a));
    for (const char* t : {"references_tbl", "candidate_photos", "match_pairs", "meetings"}) {
      EXPECT_EQ(count(db, t), 0) << t;
    }
    EXPECT_EQ(count(db, "candidates"), 1);
  });
}

TEST(StoreTest, ConstraintsRefuseBadRows) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  std::int64_t a = 0, b = 0;
  s->With([&](SQLite::Database& db) {
    a = insertCandidate(db, "A");
    b = insertCandidate(db, "B");
  });
  // Held in a string and filled in later, which is why its uses need fmt::runtime instead of a
  // format checked at compile time.
  const std::string pair = "INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, created_at, "
                           "updated_at) VALUES({}, {}, {}, {}, 'x', 'x')";
  s->With([&](SQLite::Database& db) { db.exec(fmt::format(fmt::runtime(pair), a, b, a, b)); });

  struct Case {
    std::string sql;
    int extendedCode;
  };
  // The first case swaps the two sides but keeps low and high: with ids 1 and 2, (1, 2, 1, 2) is
  // stored and (2, 1, 1, 2) must be refused as the same pair. The others point at id 999, which no
  // row has.
  const Case cases[] = {
      {fmt::format(fmt::runtime(pair), b, a, a, b), SQLITE_CONSTRAINT_UNIQUE},
      {"INSERT INTO references_tbl(candidate_id) VALUES(999)", SQLITE_CONSTRAINT_FOREIGNKEY},
      {"INSERT INTO candidate_photos(candidate_id) VALUES(999)", SQLITE_CONSTRAINT_FOREIGNKEY},
      {fmt::format(fmt::runtime(pair), a, 999, a, 999), SQLITE_CONSTRAINT_FOREIGNKEY},
      {"INSERT INTO meetings(match_pair_id, created_at, updated_at) VALUES(999, 'x', 'x')",
       SQLITE_CONSTRAINT_FOREIGNKEY},
  };
  for (const auto& c : cases) {
    try {
      s->With([&](SQLite::Database& db) { db.exec(c.sql); });
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const DbError& e) {
      // Unique and foreign key violations share the primary code SQLITE_CONSTRAINT; only the
      // extended code tells them apart.
      EXPECT_EQ(e.ExtendedCode(), c.extendedCode) << c.sql << ": " << e.what();
    }
  }
}

TEST(StoreTest, TransactionRollsBackOnAnyException) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  EXPECT_THROW(s->Transaction([](SQLite::Database& db) {
    insertCandidate(db, "A");
    db.exec("INSERT INTO references_tbl(candidate_id) VALUES(999)");
  }),
               DbError);
  // An exception that does not come from SQLite must also undo the insert, and it leaves with its
  // own type.
  EXPECT_THROW(s->Transaction([](SQLite::Database& db) {
    insertCandidate(db, "A");
    throw Error("stop");
  }),
               Error);
  auto n = s->Transaction([](SQLite::Database& db) {
    insertCandidate(db, "B");
    return count(db, "candidates");
  });
  // Would be 3 if the two earlier inserts of A had survived their failed transactions.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s->With([](SQLite::Database& db) { return count(db, "candidates"); }), 1);
}

// Several repository calls made one write: they see each other's rows, commit together, and
// a failure anywhere takes all of them back; a caught failure of an inner part takes back
// only that part.
TEST(StoreWriteScope, CallsInsideCommitTogetherOrNotAtAll) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  // What this counts depends on where it is called: inside a scope on this thread it reads the
  // scope's connection, elsewhere a leased one.
  auto total = [&] { return s->With([](SQLite::Database& db) { return count(db, "candidates"); }); };
  {
    WriteScope scope(*s);
    s->With([](SQLite::Database& db) { insertCandidate(db, "A"); });
    s->Transaction([](SQLite::Database& db) { insertCandidate(db, "B"); });
    // Inside the scope this is a savepoint, so the exception takes back C and leaves A and B
    // pending.
    EXPECT_THROW(s->Transaction([](SQLite::Database& db) {
      insertCandidate(db, "C");
      throw Error("inner");
    }),
                 Error);
    EXPECT_EQ(total(), 2) << "the scope's own rows are seen, the failed part's are not";
    // Another thread does not write into this scope: it waits for the write lock.
    auto other = std::async(std::launch::async, [&] { return s->With([](SQLite::Database& db) { return count(db, "candidates"); }); });
    // The scope belongs to the thread that opened it, so the other thread's With leases a separate
    // connection. std::launch::async matters: a deferred call would run on this thread inside
    // get() and count 2.
    EXPECT_EQ(other.get(), 0) << "uncommitted rows stay invisible to other connections";
  }
  EXPECT_EQ(total(), 0) << "a scope left without Commit rolls back";
  {
    WriteScope scope(*s);
    s->Transaction([](SQLite::Database& db) { insertCandidate(db, "D"); });
    s->With([](SQLite::Database& db) { insertCandidate(db, "E"); });
    scope.Commit();
  }
  EXPECT_EQ(total(), 2);
}

// Start-up reads the file with this before anything writes to it.
TEST(StoreInspect, TellsAHealthyFileFromADamagedOne) {
  TempHome home;
  const auto healthy = home.Root() / "healthy.db";
  {
    auto s = Store::Open(healthy);
    s->With([](SQLite::Database& db) {
      // Enough rows to spread the tables over many pages, so that the bytes overwritten below
      // belong to pages in use.
      for (int i = 0; i < 400; ++i) insertCandidate(db, "someone with a name long enough to fill pages");
    });
  }
  const auto damaged = home.Root() / "damaged.db";
  std::filesystem::copy_file(healthy, damaged);
  {
    // Pages 3 onwards hold the tables' trees; the header and schema page stay readable.
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    // Skips two pages of 4096 bytes; the three pages of junk then cover bytes 8192 to 20479, which
    // are pages 3 to 5.
    f.seekp(4096 * 2);
    const std::string junk(4096 * 3, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const auto junk = home.Root() / "junk.db";
  std::ofstream(junk) << std::string(4096, 'x');
  const auto folder = home.Root() / "a-folder.db";
  std::filesystem::create_directories(folder);

  struct Case {
    std::filesystem::path path;
    Health::Problem want;
  };
  const Case cases[] = {
      {home.Root() / "missing.db", Health::Problem::None},
      {healthy, Health::Problem::None},
      {damaged, Health::Problem::Damaged},
      {junk, Health::Problem::NotADatabase},
      {folder, Health::Problem::Unreadable},
  };
  for (const auto& c : cases) {
    const Health h = Inspect(c.path);
    EXPECT_EQ(h.problem, c.want) << c.path << ": " << h.detail;
    // The detail must be filled in for every problem and stay empty for a healthy or missing file.
    EXPECT_EQ(h.detail.empty(), c.want == Health::Problem::None) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "missing.db")) << "inspecting creates nothing";
}

TEST(StoreTest, ClosedStoreRefusesLeases) {
  TempHome home;
  auto s = Store::Open(home.Root() / "k.db");
  s->Close();
  // The second call must pass quietly, and the message checked below must be unchanged by it.
  s->Close();
  try {
    s->Acquire();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "database is closed");
  }
}

TEST(StoreSuspend, WaitsForLeasesRefusesNewOnesAndReopensTheFileAtItsPath) {
  TempHome home;
  const auto path = home.Root() / "k.db";
  auto db = Store::Open(path);
  {
    // A lease still out: suspending gives up after its wait and the store stays usable.
    Lease held = db->Acquire();
    EXPECT_THROW(db->Suspend("a restore is in progress", std::chrono::milliseconds(50)), Error);
    // The timed-out Suspend must have lifted its refusal, or this lease would fail with the
    // restore message.
    EXPECT_NO_THROW(db->With([](SQLite::Database& d) { d.exec("SELECT 1"); }));
    auto suspended = std::async(std::launch::async, [&] { db->Suspend("a restore is in progress", std::chrono::seconds(60)); });
    // Still waiting after 100 ms shows that the held lease is what blocks it; the 60 seconds are
    // only an upper limit.
    EXPECT_EQ(suspended.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    { Lease gone = std::move(held); }
    // The inner block has moved the lease out of held and destroyed it, which hands the connection
    // back and lets Suspend finish. get() would rethrow its failure here.
    suspended.get();
  }
  try {
    db->Acquire();
    ADD_FAILURE() << "leased while suspended";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "a restore is in progress");
  }
  // Another file in its place, as a restore leaves it: reopened and migrated.
  std::filesystem::remove(path);
  // Nothing lies at the path now, so Resume has to create the file and bring it to the full
  // schema.
  db->Resume();
  db->With([](SQLite::Database& d) { EXPECT_EQ(columns(d, "candidate_photos").size(), 4u); });
}

TEST(StoreChanges, MoveWithEveryCommitFromAnywhereAndWithEveryOpening) {
  TempHome home;
  const auto path = home.Root() / "k.db";
  auto db = Store::Open(path);
  // value() throws on an empty optional, so this helper is for use outside a write scope.
  const auto mark = [&] { return db->Changes().value(); };
  const auto insert = [](SQLite::Database& d) {
    d.exec("INSERT INTO candidates (first_name, created_at, updated_at) VALUES ('x', '', '')");
  };

  ChangeMark before = mark();
  db->With([](SQLite::Database& d) { d.exec("SELECT count(*) FROM candidates"); });
  EXPECT_EQ(mark(), before) << "a read is no change";

  db->Transaction(insert);
  EXPECT_NE(mark(), before) << "a commit of this program";

  before = mark();
  {
    // This connection is not from the store's pool, and its insert commits by itself, as a
    // separate process would.
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);  // another program on the file
    insert(other);
  }
  EXPECT_NE(mark(), before) << "a commit of another program";

  before = mark();
  {
    WriteScope scope(*db);
    db->With(insert);
    EXPECT_FALSE(db->Changes().has_value()) << "inside a write scope";
  }  // rolled back
  EXPECT_EQ(mark(), before) << "a rolled-back write";

  // A restore puts another file in its place: whatever was read before no longer holds.
  before = mark();
  db->Suspend("a restore is in progress", std::chrono::seconds(5));
  // While suspended there is no file to compare with, so asking for a mark throws instead of
  // handing out an old one.
  EXPECT_THROW(db->Changes(), Error);
  std::filesystem::remove(path);
  db->Resume();
  // A replaced file may happen to show the same data version as the old one; the opening count is
  // what guarantees a different mark.
  EXPECT_NE(mark(), before);
}

}  // namespace
}  // namespace kelvarinth::store
