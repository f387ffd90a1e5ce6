/*
 * Stores what happened between two candidates as one row per couple, found by the smaller and the
 * larger id whatever order the caller uses. Upsert, SetStatus and Delete stamp updated_at from the
 * injected clock, and ListActive sorts by it. A soft-deleted row keeps its place and is revived by
 * a later Upsert, while HardDelete frees the place. The map queries look at a row from one
 * candidate's side and key it by the partner.
 */
#include "pairs/repo.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace kelvarinth::pairs {

namespace {

// The order must match both the column numbers in scanPair and the field order of Pair, which is
// filled by position.
constexpr const char* kColumns =
    "SELECT id, candidate_a_id, candidate_b_id, low_id, high_id, status, score, reason, notes, created_at, "
    "updated_at FROM match_pairs";

Pair scanPair(SQLite::Statement& q) {
  return Pair{q.getColumn(0).getInt64(),  q.getColumn(1).getInt64(),  q.getColumn(2).getInt64(),
              q.getColumn(3).getInt64(),  q.getColumn(4).getInt64(),  q.getColumn(5).getString(),
              q.getColumn(6).getInt64(),  q.getColumn(7).getString(), q.getColumn(8).getString(),
              q.getColumn(9).getString(), q.getColumn(10).getString()};
}

std::vector<Pair> scanPairs(SQLite::Statement& q) {
  std::vector<Pair> out;
  while (q.executeStep()) out.push_back(scanPair(q));
  return out;
}

// `two` tells whether the condition has a second placeholder. Without it y is ignored, because
// binding a parameter that the statement lacks is an error.
Pair getOne(SQLite::Database& db, const char* where, std::int64_t x, std::int64_t y = 0, bool two = false) {
  SQLite::Statement q(db, std::string(kColumns) + where);
  q.bind(1, x);
  if (two) q.bind(2, y);
  if (!q.executeStep()) throw NotFound();
  return scanPair(q);
}

// The partner in a row, seen from the asked candidate.
std::int64_t partnerOf(std::int64_t candidate, std::int64_t a, std::int64_t b) { return a == candidate ? b : a; }

}  // namespace

// Only a reference to the store is kept, so the store must outlive the Repo.
Repo::Repo(store::Store& db, store::Clock clock) : db_(db), clock_(std::move(clock)) {}

Pair Repo::Upsert(std::int64_t a, std::int64_t b, std::string_view status, std::int64_t score,
                  std::string_view reason, std::string_view notes) {
  if (a == b) throw Error("cannot pair a candidate with themselves");
  const std::string now = store::TimestampUTC(clock_());
  // Upsert(7, 3) and Upsert(3, 7) both look for low 3 and high 7. The ids as named, 7 and 3, are
  // stored beside them on insert.
  const std::int64_t low = std::min(a, b), high = std::max(a, b);
  return db_.With([&](SQLite::Database& db) {
    std::int64_t id = 0;
    std::string current;
    {
      // The inner block ends the SELECT before the write below starts, so no read is left open on
      // the table.
      SQLite::Statement q(db, std::string(kColumns) + " WHERE low_id=? AND high_id=?");
      q.bind(1, low);
      q.bind(2, high);
      if (q.executeStep()) {
        const Pair existing = scanPair(q);
        id = existing.ID;
        current = existing.Status;
      }
    }
    // Row ids handed out by SQLite start at 1, so 0 can stand for "no row". A row with status
    // "deleted" counts as found and is updated.
    if (id == 0) {
      SQLite::Statement ins(db,
                            "INSERT INTO match_pairs (candidate_a_id, candidate_b_id, low_id, high_id, status, score, "
                            "reason, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      ins.bind(1, a);
      ins.bind(2, b);
      ins.bind(3, low);
      ins.bind(4, high);
      // A new row has no earlier status to fall back on, so the argument is stored as given; only
      // the update branch treats an empty one as "keep".
      ins.bind(5, std::string(status));
      ins.bind(6, score);
      ins.bind(7, std::string(reason));
      ins.bind(8, std::string(notes));
      ins.bind(9, now);
      ins.bind(10, now);
      ins.exec();
      // Must be read on this connection before any other insert, which would replace the value.
      id = db.getLastInsertRowid();
    } else {
      // The candidates' ids and created_at are left out on purpose of the call: the row goes on
      // showing who was named first and when it was created.
      SQLite::Statement up(db, "UPDATE match_pairs SET status=?, score=?, reason=?, notes=?, updated_at=? WHERE id=?");
      up.bind(1, status.empty() ? current : std::string(status));
      up.bind(2, score);
      up.bind(3, std::string(reason));
      up.bind(4, std::string(notes));
      up.bind(5, now);
      up.bind(6, id);
      up.exec();
    }
    // Reading the row back returns what is stored, including the columns that an update did not
    // touch.
    return getOne(db, " WHERE id=?", id);
  });
}

// Rows with status "deleted" are returned as well; callers that must not see them have to check
// the status.
Pair Repo::Get(std::int64_t id) {
  return db_.With([&](SQLite::Database& db) { return getOne(db, " WHERE id=?", id); });
}

Pair Repo::GetByCandidates(std::int64_t a, std::int64_t b) {
  return db_.With(
      [&](SQLite::Database& db) { return getOne(db, " WHERE low_id=? AND high_id=?", std::min(a, b), std::max(a, b), true); });
}

// An id without a row changes nothing and raises no error. The status text is not checked here.
void Repo::SetStatus(std::int64_t id, std::string_view status) {
  const std::string now = store::TimestampUTC(clock_());
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE match_pairs SET status=?, updated_at=? WHERE id=?");
    q.bind(1, std::string(status));
    q.bind(2, now);
    q.bind(3, id);
    q.exec();
  });
}

void Repo::Delete(std::int64_t id) { SetStatus(id, StatusDeleted); }

void Repo::HardDelete(std::int64_t id) {
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM match_pairs WHERE id=?");
    q.bind(1, id);
    q.exec();
  });
}

std::vector<Pair> Repo::ListActive() {
  return db_.With([](SQLite::Database& db) {
    SQLite::Statement q(db, std::string(kColumns) +
                                " WHERE status IN ('suggested','in_meetings','interested') ORDER BY updated_at DESC");
    return scanPairs(q);
  });
}

// Rows with status "suggested" or "deleted" do not block, whatever the flag says.
std::map<std::int64_t, std::string> Repo::BlockedPartnerIDs(std::int64_t candidateID, bool includeRejected) {
  // Rejected partners block only when the caller does not want them back among suggestions.
  std::string sql =
      "SELECT candidate_a_id, candidate_b_id, status FROM match_pairs WHERE (candidate_a_id=? OR candidate_b_id=?) "
      "AND status IN ('in_meetings','interested','closed','dropped'";
  // Closes the IN list left open above. With includeRejected true, "rejected" stays out of the
  // list, so those partners may be suggested again.
  sql += includeRejected ? ")" : ",'rejected')";
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    q.bind(1, candidateID);
    q.bind(2, candidateID);
    std::map<std::int64_t, std::string> out;
    while (q.executeStep()) {
      // The candidate may stand on either side: for candidate 7 the row (7, 3) gives partner 3 and
      // the row (4, 7) gives 4. One row per couple means that no key is written twice.
      out[partnerOf(candidateID, q.getColumn(0).getInt64(), q.getColumn(1).getInt64())] = q.getColumn(2).getString();
    }
    return out;
  });
}

std::map<std::int64_t, PairInfo> Repo::PairInfoMap(std::int64_t candidateID) {
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT candidate_a_id, candidate_b_id, status, reason, notes FROM match_pairs "
                        "WHERE (candidate_a_id=? OR candidate_b_id=?) AND status!='deleted'");
    q.bind(1, candidateID);
    q.bind(2, candidateID);
    std::map<std::int64_t, PairInfo> out;
    while (q.executeStep()) {
      out[partnerOf(candidateID, q.getColumn(0).getInt64(), q.getColumn(1).getInt64())] =
          PairInfo{q.getColumn(2).getString(), q.getColumn(3).getString(), q.getColumn(4).getString()};
    }
    return out;
  });
}

std::map<std::int64_t, std::string> Repo::PairStatusMap(std::int64_t candidateID) {
  std::map<std::int64_t, std::string> out;
  // The map returned by PairInfoMap lives until the loop ends, so its status texts can be moved
  // out.
  for (auto& [partner, info] : PairInfoMap(candidateID)) out.emplace(partner, std::move(info.Status));
  return out;
}

std::map<std::int64_t, ActivePartner> Repo::ActivePartnerMap() {
  return db_.With([](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT candidate_a_id, candidate_b_id, status FROM match_pairs "
                        "WHERE status IN ('in_meetings','interested')");
    std::map<std::int64_t, ActivePartner> out;
    while (q.executeStep()) {
      const std::int64_t a = q.getColumn(0).getInt64(), b = q.getColumn(1).getInt64();
      const std::string status = q.getColumn(2).getString();
      // Each row is entered under both candidates. The map has room for one partner per candidate,
      // so it relies on nobody being in two active rows; a second row would overwrite the first.
      out[a] = ActivePartner{b, status};
      out[b] = ActivePartner{a, status};
    }
    return out;
  });
}

}  // namespace kelvarinth::pairs
