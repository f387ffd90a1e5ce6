/*
 * Checks how pair rows and card statuses move together when the App starts, rejects, cancels,
 * drops or deletes a match. Most tests build a Started, which runs the App on a database in a
 * temporary home and opens a second handle on the same file. States are planted through that
 * handle, the App is called, and then both the pair row and the cards' statuses are read back.
 * Tests of the site's lock put a fake web server in front of the App. The last tests compare
 * cards, with photos, without a photo store and without a database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "photos/base64.hpp"
#include "recording_shell.hpp"
#include "images.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;

using testsupport::RecordingShell;

// A started App on a real database, and a second handle on the same file that writes pair
// rows the workflow itself never writes ("closed", "suggested") and reads what it wrote.
struct Started {
  // Members are built in this order and destroyed in reverse. The home therefore exists before app
  // starts and outlives both database handles, and pairs, which is built on *side, goes before
  // side does.
  testsupport::TempHome home;
  RecordingShell shell;
  App app;
  std::unique_ptr<store::Store> side;
  std::unique_ptr<pairs::Repo> pairs;

  explicit Started(Deployment deployment = DefaultDeployment()) : app(shell, std::move(deployment)) {
    // startup comes first, so the App is the one that prepares the database and side joins it
    // afterwards.
    app.startup();
    side = store::Store::Open(home.ConfigHome() / "kelvarinth" / "kelvarinth.db");
    pairs = std::make_unique<pairs::Repo>(*side);
  }

  // Cards made here are female whatever the first name. The transitions work between two such
  // cards, so gender plays no part in them; the suggestion test, where it may matter, builds its
  // own cards.
  std::int64_t card(const std::string& first, const std::string& last, const std::string& status = "active") {
    candidate::Candidate c;
    c.FirstName = first;
    c.LastName = last;
    c.Gender = "female";
    c.Status = status;
    return app.UpsertCandidate(c).ID;
  }
  std::string status(std::int64_t id) { return app.GetCandidate(id).Status; }
  // Avi Levi, a card from the site, whose start takes the site's lock.
  std::int64_t webCard() {
    candidate::Candidate c;
    c.FirstName = "Avi";
    c.LastName = "Levi";
    c.ExternalID = "wa";
    return app.UpsertCandidate(c).ID;
  }

  // Writes the row behind the App's back, so neither card's status changes; a caller that wants a
  // consistent start must give the cards matching statuses itself. The date in 2000 makes the row
  // older than anything the App writes during a test, and the note 'n' lets a test see whether the
  // notes were kept or replaced.
  std::int64_t insertPair(std::int64_t a, std::int64_t b, const std::string& status, std::int64_t score = 50,
                          const std::string& reason = "") {
    return side->With([&](SQLite::Database& d) {
      SQLite::Statement q(d,
                          "INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, status, score, "
                          "reason, notes, created_at, updated_at) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?, 'n', '2000-01-01T00:00:00Z', '2000-01-01T00:00:00Z')");
      q.bind(1, a);
      q.bind(2, b);
      // The smaller id goes to low_id and the larger to high_id, whichever card is named first:
      // insertPair(9, 4) stores a=9, b=4, low=4, high=9.
      q.bind(3, std::min(a, b));
      q.bind(4, std::max(a, b));
      q.bind(5, status);
      q.bind(6, score);
      q.bind(7, reason);
      q.exec();
      // Read inside the same callback as the insert, on the same connection, because the last row
      // id belongs to the connection that inserted.
      return d.getLastInsertRowid();
    });
  }
  // The pair row of the two, or nullopt when there is none.
  std::optional<pairs::Pair> pair(std::int64_t a, std::int64_t b) {
    // Only NotFound turns into nullopt; another error still escapes and fails the test. The order
    // of the two ids does not matter: a row inserted as (d, a) is found by pair(a, d).
    try {
      return pairs->GetByCandidates(a, b);
    } catch (const NotFound&) {
      return std::nullopt;
    }
  }
};

enum class Op { Start, Reject, Unreject, Cancel, Interested, Drop, Delete };

// Start, Reject, Unreject and Cancel look at the two card ids, while Interested, Drop and Delete
// look only at pairID. A caller may pass 0 for what the chosen operation does not use.
void run(Started& s, Op op, std::int64_t a, std::int64_t b, std::int64_t pairID) {
  switch (op) {
    case Op::Start: s.app.StartMeetings(a, b, 77); break;
    case Op::Reject: s.app.RejectPair(a, b, "r", "n"); break;
    case Op::Unreject: s.app.UnrejectPair(a, b); break;
    case Op::Cancel: s.app.CancelMatch(a, b); break;
    case Op::Interested: s.app.MarkInterested(pairID); break;
    case Op::Drop: s.app.DropPair(pairID); break;
    case Op::Delete: s.app.DeletePair(pairID); break;
  }
}

// Each row gives the state before, one operation and the state after. When an error is expected,
// the after columns repeat the before columns, which checks that a refused operation changes
// neither the pair nor the cards.
TEST(Workflow, Transitions) {
  struct Case {
    const char* name;
    const char* pairBefore;  // "" = no row
    const char* aBefore;
    const char* bBefore;
    Op op;
    const char* pairAfter;  // "" = no row
    const char* aAfter;
    const char* bAfter;
    const char* error;  // "" = success; %s stands for b's display name
  };
  // Two rules are easy to miss in the table. Ending a running pair returns only cards that are
  // in_meetings or engaged to active; frozen and married stay as they were. Cancelling a rejected
  // or deleted pair removes the row without releasing anyone, so a card that is in_meetings in
  // "cancel a deleted pair removes it" remains so.
  const Case cases[] = {
      {"start a new pair", "", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"start after a rejection", "rejected", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"start after a drop", "dropped", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"start after closing", "closed", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"start after a delete", "deleted", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"start a suggested pair", "suggested", "active", "active", Op::Start, "in_meetings", "in_meetings", "in_meetings", ""},
      {"reopen meetings without the guard", "in_meetings", "in_meetings", "in_meetings", Op::Start, "in_meetings",
       "in_meetings", "in_meetings", ""},
      {"back from a wedding set", "interested", "engaged", "engaged", Op::Start, "in_meetings", "in_meetings",
       "in_meetings", ""},
      {"a dropped pair passes the guard again", "dropped", "active", "frozen", Op::Start, "dropped", "active", "frozen",
       "%s is frozen and cannot enter meetings"},
      {"reject a fresh partner", "", "active", "active", Op::Reject, "rejected", "active", "active", ""},
      {"reject ends meetings, frozen stays", "in_meetings", "in_meetings", "frozen", Op::Reject, "rejected", "active",
       "frozen", ""},
      {"wedding set", "in_meetings", "in_meetings", "in_meetings", Op::Interested, "interested", "engaged", "engaged", ""},
      {"wedding set from a suggestion", "suggested", "active", "active", Op::Interested, "interested", "engaged",
       "engaged", ""},
      {"no wedding for a dropped pair", "dropped", "active", "active", Op::Interested, "dropped", "active", "active",
       "this match has already ended"},
      {"no wedding for a closed pair", "closed", "active", "active", Op::Interested, "closed", "active", "active",
       "this match has already ended"},
      {"no wedding for a rejected pair", "rejected", "active", "frozen", Op::Interested, "rejected", "active",
       "frozen", "this match has already ended"},
      {"no wedding for a deleted pair", "deleted", "active", "active", Op::Interested, "deleted", "active", "active",
       "this match has already ended"},
      {"drop releases, frozen stays", "interested", "engaged", "frozen", Op::Drop, "dropped", "active", "frozen", ""},
      {"delete releases, married stays", "in_meetings", "in_meetings", "married", Op::Delete, "deleted", "active",
       "married", ""},
      {"cancel a suggested pair", "suggested", "active", "active", Op::Cancel, "dropped", "active", "active", ""},
      {"cancel a wedding", "interested", "engaged", "engaged", Op::Cancel, "dropped", "active", "active", ""},
      {"cancel meetings", "in_meetings", "in_meetings", "in_meetings", Op::Cancel, "dropped", "active", "active", ""},
      {"cancel a rejection removes it", "rejected", "active", "active", Op::Cancel, "", "active", "active", ""},
      {"cancel a deleted pair removes it", "deleted", "in_meetings", "active", Op::Cancel, "", "in_meetings", "active", ""},
      {"cancel without a pair", "", "active", "active", Op::Cancel, "", "active", "active", ""},
      {"cancel a dropped pair", "dropped", "active", "active", Op::Cancel, "dropped", "active", "active",
       "cannot cancel pair with status dropped"},
      {"cancel a closed pair", "closed", "active", "active", Op::Cancel, "closed", "active", "active",
       "cannot cancel pair with status closed"},
      {"withdraw a rejection", "rejected", "active", "active", Op::Unreject, "", "active", "active", ""},
      {"unreject is cancel", "in_meetings", "in_meetings", "in_meetings", Op::Unreject, "dropped", "active", "active", ""},
  };
  // One App serves the whole table, so each case makes its own two cards and leaves the earlier
  // ones alone.
  Started s;
  int n = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The number makes the display name in an expected message unique to its case. The ninth case,
    // for example, expects "Batya Case9 is frozen and cannot enter meetings".
    const std::string last = "Case" + std::to_string(++n);
    const std::int64_t a = s.card("Avi", last, tc.aBefore);
    const std::int64_t b = s.card("Batya", last, tc.bBefore);
    // Without a row before the operation pairID is 0, which also switches off the check below that
    // the row was reused.
    const std::int64_t pairID = *tc.pairBefore ? s.insertPair(a, b, tc.pairBefore) : 0;
    // Stays empty when the call succeeds, so the one comparison below catches both a missing error
    // and an unexpected one.
    std::string error;
    try {
      run(s, tc.op, a, b, pairID);
    } catch (const Error& e) {
      error = e.what();
    }
    std::string wantError = tc.error;
    if (const auto at = wantError.find("%s"); at != std::string::npos) wantError.replace(at, 2, "Batya " + last);
    EXPECT_EQ(error, wantError);
    const auto after = s.pair(a, b);
    EXPECT_EQ(after ? after->Status : "", tc.pairAfter);
    // Starting again after a rejection, drop, closing or delete must update the old row; a second
    // row for the same two cards would show here as a new id.
    if (after && pairID) {
      EXPECT_EQ(after->ID, pairID) << "the row is reused";
    }
    EXPECT_EQ(s.status(a), tc.aAfter);
    EXPECT_EQ(s.status(b), tc.bAfter);
  }
}

// A card's status alone is enough for a refusal here, since no pair row exists for any of these
// cards. The message must name the card that is taken, not the free one.
TEST(Workflow, GuardRefusesTakenCardsByName) {
  struct Case {
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"engaged", " already has a wedding match"},
      {"married", " is marked married"},
      {"in_meetings", " is already in meetings with someone else"},
      {"frozen", " is frozen and cannot enter meetings"},
  };
  Started s;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.status);
    const std::int64_t free = s.card("Free", "One");
    // The stray spaces check that the name in the message is trimmed: "  Dina" and "Cohen  " must
    // come out as "Dina Cohen".
    const std::int64_t named = s.card("  Dina", "Cohen  ", tc.status);
    // A card with no name at all is shown by its number, so id 7 would read "#7 is marked
    // married".
    const std::int64_t nameless = s.card("", "", tc.status);
    for (auto [other, name] : {std::pair{named, std::string("Dina Cohen")},
                               std::pair{nameless, "#" + std::to_string(nameless)}}) {
      // The refused card may stand on either side.
      for (bool first : {true, false}) {
        try {
          first ? s.app.StartMeetings(other, free, 60) : s.app.StartMeetings(free, other, 60);
          // A non-fatal failure, so the checks after the catch still show what was written.
          ADD_FAILURE() << "started";
        } catch (const Error& e) {
          EXPECT_EQ(e.what(), name + tc.message);
        }
        EXPECT_FALSE(s.pair(free, other)) << "nothing is written";
        EXPECT_EQ(s.status(free), "active");
      }
    }
  }
}

TEST(Workflow, StartMeetingsStoresTheScoreAndClearsTheRejection) {
  Started s;
  const std::int64_t a = s.card("Avi", "Levi"), b = s.card("Batya", "Katz");
  // This pair carries the date from 2000, so the pair started next must come before it in the
  // list. Its cards are in_meetings to agree with the row.
  const std::int64_t older = s.insertPair(s.card("X", "Y", "in_meetings"), s.card("Z", "W", "in_meetings"), "in_meetings");

  const pairs::Pair p = s.app.StartMeetings(a, b, 81);
  EXPECT_EQ(p.Status, "in_meetings");
  EXPECT_EQ(p.Score, 81);
  EXPECT_EQ(p.CandidateAID, a);
  const auto active = s.app.ListActivePairs();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].ID, p.ID) << "the newest change heads the list";
  EXPECT_EQ(active[1].ID, older);
  // The row returned by StartMeetings must equal the stored one in every compared field, so a
  // caller need not read it again.
  EXPECT_EQ(s.app.GetPair(p.ID), p);

  // Reopening a pair rejected with a reason (through a suggested row) replaces score, reason and notes.
  const std::int64_t c = s.card("Chaim", "Roth"), d = s.card("Dvora", "Roth");
  // Inserted as (d, c) but started as (c, d), to show that the lookup ignores the order while the
  // stored order survives.
  const std::int64_t id = s.insertPair(d, c, "suggested", 40, "distance");
  const pairs::Pair reopened = s.app.StartMeetings(c, d, 0);
  EXPECT_EQ(reopened.ID, id);
  // A score of 0 is a real value and replaces the earlier 40; it does not mean "keep the old one".
  EXPECT_EQ(reopened.Score, 0);
  EXPECT_EQ(reopened.Reason, "");
  EXPECT_EQ(reopened.Notes, "");
  EXPECT_EQ(reopened.CandidateAID, d) << "the row keeps the order it was created in";
  // Reopening keeps the moment of creation, since the row is updated and not replaced.
  EXPECT_EQ(reopened.CreatedAt, "2000-01-01T00:00:00Z");

  // A card cannot be paired with itself, whether by starting meetings or by a rejection.
  EXPECT_THROW(s.app.StartMeetings(a, a, 1), Error);
  try {
    s.app.RejectPair(a, a, "", "");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot pair a candidate with themselves");
  }
}

// A rejected partner is listed even when the age window would leave her out, so that the rejection
// stays visible and can be withdrawn. Once it is withdrawn the row is gone and the window decides
// again.
TEST(Workflow, RejectionsAreTrimmedAndShowInSuggestions) {
  Started s;
  candidate::Candidate man;
  man.FirstName = "Avi";
  man.Gender = "male";
  man.BirthDate = "1995-01-01";
  const std::int64_t a = s.app.UpsertCandidate(man).ID;
  candidate::Candidate woman;
  woman.FirstName = "Batya";
  woman.Gender = "female";
  // The births lie 35 years apart, so the first search is empty and a later hit can only come from
  // the rejection.
  woman.BirthDate = "1960-01-01";  // far outside the window
  const std::int64_t b = s.app.UpsertCandidate(woman).ID;
  EXPECT_TRUE(s.app.SuggestMatches(a, {}).empty());

  // Spaces, tabs and line breaks are stripped from both ends, while the space inside "lives far"
  // stays.
  const pairs::Pair p = s.app.RejectPair(a, b, "  distance \t", "\n lives far  ");
  EXPECT_EQ(p.Status, "rejected");
  EXPECT_EQ(p.Score, 0);
  EXPECT_EQ(p.Reason, "distance");
  EXPECT_EQ(p.Notes, "lives far");
  const auto listed = s.app.SuggestMatches(a, {});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].PriorPairStatus, "rejected");
  EXPECT_EQ(listed[0].RejectReason, "distance");

  s.app.UnrejectPair(a, b);
  EXPECT_FALSE(s.pair(a, b));
  EXPECT_TRUE(s.app.SuggestMatches(a, {}).empty()) << "a fresh candidate again, held by the window";
}

TEST(Workflow, AFailedLockGivesAnEarlierRowItsStateBack) {
  // Declared before Started, so the server is still answering while the App is being torn down.
  fakes::FakeWeb web;
  // The 409 makes the site refuse the lock, while the push below succeeds; the lock is thus the
  // only step that fails.
  web.Set("POST", "/api/sync/lock.php", fakes::Answer::Text("held", 409));
  web.Set("POST", "/api/sync/push.php", fakes::Answer::Json({{"ok", true}}));
  Started s(Deployment{web.BaseURL(), "0123456789abcdef0123456789abcdef0123456789abcdef", "", ""});
  const std::int64_t a = s.webCard();
  const std::int64_t b = s.card("Batya", "Katz");
  // The earlier row holds a score, a reason and a note of its own. All of them must return after
  // the failed start, not just the status.
  const std::int64_t id = s.insertPair(b, a, "rejected", 0, "distance");
  try {
    s.app.StartMeetings(a, b, 80);
    ADD_FAILURE() << "started";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Avi Levi כבר נעול אצל שדכן אחר באתר");
  }
  const auto after = s.pair(a, b);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->ID, id);
  EXPECT_EQ(after->Status, "rejected");
  // StartMeetings was called with 80, so 0 here shows that the new score did not stay behind.
  EXPECT_EQ(after->Score, 0);
  EXPECT_EQ(after->Reason, "distance");
  EXPECT_EQ(after->Notes, "n");
  EXPECT_EQ(s.status(a), "active");
  EXPECT_EQ(s.status(b), "active");
  EXPECT_EQ(s.shell.Errors(), std::vector<std::string>{}) << "the undo went through";
}

// The pair table outranks a card's own status: a card that a running pair holds is neither
// freed by the end of another pair nor given a second running pair.
TEST(Workflow, ACardHeldByARunningPairStaysHeld) {
  Started s;
  const std::int64_t a = s.card("Avi", "Levi"), b = s.card("Batya", "Katz"), c = s.card("Chana", "Cohen"),
                     d = s.card("Dina", "Gold");
  s.app.StartMeetings(a, b, 60);
  // Rejecting a with c ends no meetings of theirs, so a must stay in_meetings because of the
  // running pair with b.
  s.app.RejectPair(a, c, "no", "");  // an old suggestion turned down while a meets b
  EXPECT_EQ(s.status(a), "in_meetings");
  const std::int64_t old = s.insertPair(d, a, "suggested");
  try {
    // MarkInterested must look for other running pairs too: d is free, but a still meets b.
    s.app.MarkInterested(old);
    ADD_FAILURE() << "a second running pair";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Avi Levi is already in meetings with someone else");
  }
  // Now the card itself says active and only the row with b says otherwise. The next start must
  // still be refused, which proves that the guard reads the pair rows and not just the status.
  s.app.SetCandidateStatus(a, "active");  // as a web status written over it would
  try {
    s.app.StartMeetings(a, c, 50);
    ADD_FAILURE() << "a second running pair";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Avi Levi is already in meetings with someone else");
  }
  // The refused calls must leave both old rows as they were.
  EXPECT_EQ(s.pair(a, c)->Status, "rejected");
  EXPECT_EQ(s.pair(a, d)->Status, "suggested");
}

// While the site has not answered the lock, the pair row exists but the cards are not yet
// taken: a search meanwhile must not give them the pair's status, or a refused lock would
// leave them "in_meetings" with no pair.
TEST(Workflow, APendingLockIsNotSeenByTheSearch) {
  fakes::FakeWeb web;
  fakes::Answer refused = fakes::Answer::Text("held", 409);
  // Holds the site's answer back for 1.5 seconds, which gives the main thread time to search while
  // the lock is pending. The delay must be set before the answer is handed to Set.
  refused.delay = std::chrono::milliseconds(1500);
  web.Set("POST", "/api/sync/lock.php", refused);
  web.Set("POST", "/api/sync/push.php", fakes::Answer::Json({{"ok", true}}));
  Started s(Deployment{web.BaseURL(), "0123456789abcdef0123456789abcdef0123456789abcdef", "", ""});
  const std::int64_t a = s.webCard();
  const std::int64_t b = s.card("Batya", "Katz");
  // StartMeetings blocks until the site answers, so it runs on its own thread. The loop below
  // waits for the pair row to appear, which is the sign that the call has reached the pending
  // stage.
  std::thread start([&] { EXPECT_THROW(s.app.StartMeetings(a, b, 80), Error); });
  while (!s.pair(a, b)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // This search and the status checks after it mean something only while the answer is still held
  // back, so they must come before the join.
  const auto listed = s.app.SearchCandidates({});
  for (const auto& card : listed) EXPECT_EQ(card.Status, "active") << card.FirstName;
  EXPECT_EQ(s.status(a), "active");
  EXPECT_EQ(s.status(b), "active");
  // The thread uses s, a and b by reference and must end before they go. After the join the
  // refusal has been handled, so the row must be gone.
  start.join();
  EXPECT_FALSE(s.pair(a, b)) << "the refused lock took its row back";
  EXPECT_EQ(s.status(a), "active");
  EXPECT_EQ(s.status(b), "active");
}

// Calls racing on shared cards: whatever order they land in, no card ends in two running
// pairs, every card's status agrees with its pair, and a loser hears a sequential refusal.
TEST(Workflow, ConcurrentCallsLeaveEveryCardInOneRunningPairAtMost) {
  Started s;
  std::vector<std::int64_t> cards;
  std::mutex mu;
  std::vector<std::string> refusals;
  // Repeated with four new cards a round to give different interleavings a chance. Cards a and c
  // are the contested ones: a is wanted by b and c, and c by a and d.
  for (int round = 0; round < 12; ++round) {
    const std::int64_t a = s.card("A" + std::to_string(round), "x"), b = s.card("B", "x"), c = s.card("C", "x"),
                       d = s.card("D", "x");
    cards.insert(cards.end(), {a, b, c, d});
    // The calls refer to this round's a, b, c and d by reference, which holds because the threads
    // are joined before the round ends.
    const std::vector<std::function<void()>> calls = {
        [&] { s.app.StartMeetings(a, b, 60); },
        [&] { s.app.StartMeetings(a, c, 70); },
        [&] { s.app.StartMeetings(c, d, 80); },
        [&] { s.app.RejectPair(a, b, "late", ""); },
        [&] {
          // The list also holds pairs of earlier rounds, so only those with this round's c are
          // marked. A pair may change between the listing and the marking, and that gap is part of
          // the race.
          for (const auto& p : s.app.ListActivePairs()) {
            if (p.CandidateAID == c || p.CandidateBID == c) s.app.MarkInterested(p.ID);
          }
        },
        [&] { s.app.SearchCandidates({}); },
    };
    // The count must equal the number of threads: each one arrives once and waits, and the last
    // arrival lets them all go together. With a higher count they would wait for good.
    std::latch go(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    for (const auto& call : calls) {
      threads.emplace_back([&, call] {
        go.arrive_and_wait();
        // An exception that left the thread function would end the whole test program, so it is
        // kept as text and judged after the joins.
        try {
          call();
        } catch (const std::exception& e) {
          std::lock_guard lock(mu);
          refusals.push_back(e.what());
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  // No lock is needed here, as all threads have been joined. Only the two refusals that a call in
  // sequence could get are accepted; a database error, for one, would fail.
  for (const auto& r : refusals) {
    EXPECT_TRUE(r.ends_with("is already in meetings with someone else") || r.ends_with("already has a wedding match"))
        << r;
  }
  for (const std::int64_t id : cards) {
    // Asks the table directly, on either side of the pair, so the result does not depend on how
    // the App itself decides that a card is held.
    const auto running = s.side->With([&](SQLite::Database& d) {
      SQLite::Statement q(d,
                          "SELECT status FROM match_pairs WHERE (candidate_a_id=? OR candidate_b_id=?) "
                          "AND status IN ('in_meetings','interested')");
      q.bind(1, id);
      q.bind(2, id);
      std::vector<std::string> out;
      while (q.executeStep()) out.push_back(q.getColumn(0).getString());
      return out;
    });
    ASSERT_LE(running.size(), 1u) << "card " << id;
    // The status a card must have follows from its running row: none gives active, interested
    // gives engaged, in_meetings gives in_meetings.
    const std::string want = running.empty()                ? "active"
                             : running[0] == "interested" ? "engaged"
                                                          : "in_meetings";
    EXPECT_EQ(s.status(id), want) << "card " << id;
  }
}

// Drop, Delete and GetPair report a missing row as NotFound, while MarkInterested gives a message
// meant to be read by the user.
TEST(Workflow, PairOperationsOnAMissingRowAreNotFound) {
  Started s;
  for (auto op : {Op::Drop, Op::Delete}) EXPECT_THROW(run(s, op, 0, 0, 4242), NotFound);
  try {
    run(s, Op::Interested, 0, 0, 4242);
    ADD_FAILURE() << "a pair that is gone was marked";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "this match no longer exists");
  }
  EXPECT_THROW(s.app.GetPair(4242), NotFound);
  EXPECT_EQ(s.app.ListActivePairs(), std::vector<pairs::Pair>{});
}

// Deleting a pair only marks it: it leaves the active list but can still be read along with its
// meetings. Cancelling the deleted pair afterwards is what removes the row.
TEST(Workflow, DeletedPairKeepsItsRowAndMeetings) {
  Started s;
  const std::int64_t a = s.card("Avi", "Levi"), b = s.card("Batya", "Katz");
  const pairs::Pair p = s.app.StartMeetings(a, b, 70);
  meetings::Meeting m;
  m.MatchPairID = p.ID;
  m.Title = "coffee";
  s.app.UpsertMeeting(m);
  s.app.DeletePair(p.ID);
  EXPECT_TRUE(s.app.ListActivePairs().empty());
  EXPECT_EQ(s.app.GetPair(p.ID).Status, "deleted");
  EXPECT_EQ(s.app.ListMeetings(p.ID).size(), 1u);
  s.app.CancelMatch(a, b);  // a deleted row goes for good, and its meetings with it
  EXPECT_THROW(s.app.GetPair(p.ID), NotFound);
  EXPECT_TRUE(s.app.ListMeetings(p.ID).empty());
}

TEST(Matching, CompareAttachesPhotos) {
  Started s;
  const std::int64_t a = s.card("Avi", "Levi"), b = s.card("Batya", "Katz");
  const std::string png = testsupport::SolidPng(2, 2, 10, 20, 30);
  s.app.AddCandidatePhotoBase64(a, "a.png", photos::Base64Encode(png));
  const match::CompareResult r = s.app.CompareCandidates(a, b);
  // Photos must be set on both sides, even for a card that has none; an empty list and an absent
  // one are different results. The assertion also guards the dereferences below.
  ASSERT_TRUE(r.A.Photos && r.B.Photos);
  ASSERT_EQ(r.A.Photos->size(), 1u);
  EXPECT_TRUE(r.A.Photos->front().Filename.ends_with(".png"));
  EXPECT_TRUE(r.B.Photos->empty());
  EXPECT_THROW(s.app.CompareCandidates(a, 4242), NotFound);
}

TEST(Matching, WithoutPhotoStoreComparisonStillWorks) {
  testsupport::TempHome home;
  // A file where the photos folder belongs: the photo store cannot start.
  fs::create_directories(home.ConfigHome() / "kelvarinth");
  // The temporary stream is closed at the end of this statement, so the file is in place before
  // startup runs.
  std::ofstream(home.ConfigHome() / "kelvarinth" / "photos") << "in the way";
  RecordingShell shell;
  App app{shell, DefaultDeployment()};
  app.startup();
  candidate::Candidate c;
  c.FirstName = "Avi";
  const std::int64_t a = app.UpsertCandidate(c).ID;
  const std::int64_t b = app.UpsertCandidate(c).ID;
  const match::CompareResult r = app.CompareCandidates(a, b);
  // With no photo store the lists are present but empty, just as for a card without photos.
  ASSERT_TRUE(r.A.Photos && r.B.Photos);
  EXPECT_TRUE(r.A.Photos->empty());
  EXPECT_TRUE(r.B.Photos->empty());
}

TEST(Matching, WithoutDatabaseOperationsSaySo) {
  testsupport::TempHome home;
  RecordingShell shell;
  App app{shell, DefaultDeployment()};  // never started
  // Turns the outcome of a call into text, so that a call which wrongly succeeds shows up as "no
  // error" in the comparison.
  const auto message = [](auto&& fn) {
    try {
      fn();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { app.SuggestMatches(1, {}); }), "database not available");
  EXPECT_EQ(message([&] { app.CompareCandidates(1, 2); }), "database not available");
  EXPECT_EQ(message([&] { app.StartMeetings(1, 2, 0); }), "database not available");
  EXPECT_EQ(message([&] { app.ListMeetings(1); }), "database not available");
}

}  // namespace
}  // namespace kelvarinth::app
