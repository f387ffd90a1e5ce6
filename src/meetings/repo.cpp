/*
 * Keeps meetings as rows of a SQLite table and turns rows back into Meeting values. A save runs in
 * one transaction: it reads the stored row, merges a stale copy into it, then updates, or for ID 0
 * checks the pair and inserts. The row is then read afresh, because neither statement writes the
 * version and an insert learns its id from the database.
 */
#include "meetings/repo.hpp"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "revision/merge.hpp"

namespace kelvarinth::meetings {

namespace {

// scanMeeting reads these by position, so a column added or moved here must be moved there and
// match the member order of Meeting.
constexpr const char* kColumns =
    "id, match_pair_id, title, body, start_at, end_at, color, status, created_at, updated_at, version";

Meeting scanMeeting(SQLite::Statement& q) {
  // The last member is Base: a row from the table carries no earlier copy to merge from.
  return Meeting{q.getColumn(0).getInt64(),  q.getColumn(1).getInt64(),  q.getColumn(2).getString(),
                 q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getString(),
                 q.getColumn(6).getString(), q.getColumn(7).getString(), q.getColumn(8).getString(),
                 q.getColumn(9).getString(), q.getColumn(10).getInt64(), nullptr};
}

Meeting readMeeting(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement q(db, std::string("SELECT ") + kColumns + " FROM meetings WHERE id=?");
  q.bind(1, id);
  if (!q.executeStep()) throw Error(kMeetingGone);
  return scanMeeting(q);
}

// A save made from an older version: the fields its editor changed go over the stored meeting,
// unless someone else changed them to something else meanwhile.
Meeting mergeStale(const Meeting& mine, const Meeting& stored) {
  // Without the copy the editor started from, its changes cannot be told from old values, so the
  // whole save is refused.
  if (!mine.Base) throw revision::Conflict(kMeetingChanged);
  // Only the listed JSON keys take part. With title "coffee" in the base and in mine but "dinner"
  // stored, "dinner" stays, while a body changed only in mine goes in.
  revision::Merged m = revision::MergeFields(nlohmann::json(mine), nlohmann::json(*mine.Base),
                                             nlohmann::json(stored),
                                             {"title", "body", "startAt", "endAt", "color", "status"});
  if (!m.Conflicts.empty()) throw revision::Conflict(kMeetingChanged);
  Meeting merged = m.Record.get<Meeting>();
  merged.Version = stored.Version;
  return merged;
}

void requirePair(SQLite::Database& db, std::int64_t pairID) {
  // Only the id is compared, so a pair passes for as long as its row exists.
  SQLite::Statement q(db, "SELECT 1 FROM match_pairs WHERE id=?");
  q.bind(1, pairID);
  if (!q.executeStep()) throw Error(kPairGone);
}

}  // namespace

Repo::Repo(store::Store& db, store::Clock clock) : db_(db), clock_(std::move(clock)) {}

Meeting Repo::Upsert(Meeting m) {
  const std::string now = store::TimestampUTC(clock_());
  // Defaults go in before the merge, so a stale copy with an empty colour is compared as one with
  // the default colour.
  if (m.Color.empty()) m.Color = DefaultColor;
  if (m.Status.empty()) m.Status = DefaultStatus;
  const std::int64_t id = db_.Transaction([&](SQLite::Database& db) {
    if (m.ID != 0) {
      // An UPDATE of a missing row would change nothing and report no error; this read turns that
      // case into kMeetingGone.
      const Meeting stored = readMeeting(db, m.ID);
      // Version 0 marks a caller without versions, whose save overwrites. Any other difference
      // from the stored version leads to a merge.
      if (m.Version != 0 && m.Version != stored.Version) m = mergeStale(m, stored);
      SQLite::Statement q(db,
                          "UPDATE meetings SET title=?, body=?, start_at=?, end_at=?, color=?, status=?, updated_at=? "
                          "WHERE id=?");
      q.bind(1, m.Title);
      q.bind(2, m.Body);
      q.bind(3, m.StartAt);
      q.bind(4, m.EndAt);
      q.bind(5, m.Color);
      q.bind(6, m.Status);
      q.bind(7, now);
      q.bind(8, m.ID);
      q.exec();
      return m.ID;
    }
    requirePair(db, m.MatchPairID);
    SQLite::Statement q(db,
                        "INSERT INTO meetings (match_pair_id, title, body, start_at, end_at, color, status, created_at, "
                        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, m.MatchPairID);
    q.bind(2, m.Title);
    q.bind(3, m.Body);
    q.bind(4, m.StartAt);
    q.bind(5, m.EndAt);
    q.bind(6, m.Color);
    q.bind(7, m.Status);
    q.bind(8, now);
    q.bind(9, now);
    q.exec();
    // The rowid belongs to this connection's latest insert, so it must be taken before another
    // insert runs on it.
    return static_cast<std::int64_t>(db.getLastInsertRowid());
  });
  return db_.With([&](SQLite::Database& db) { return readMeeting(db, id); });
}

std::vector<Meeting> Repo::ListByPair(std::int64_t pairID) {
  return db_.With([&](SQLite::Database& db) {
    // An empty start sorts before any date, and rows with equal starts have no fixed order.
    SQLite::Statement q(db, std::string("SELECT ") + kColumns + " FROM meetings WHERE match_pair_id=? ORDER BY start_at");
    q.bind(1, pairID);
    std::vector<Meeting> out;
    while (q.executeStep()) out.push_back(scanMeeting(q));
    return out;
  });
}

void Repo::Delete(std::int64_t id) {
  db_.With([&](SQLite::Database& db) {
    // An id without a row deletes nothing and is no error.
    SQLite::Statement q(db, "DELETE FROM meetings WHERE id=?");
    q.bind(1, id);
    q.exec();
  });
}

}  // namespace kelvarinth::meetings
