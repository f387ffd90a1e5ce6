#include "meetings/repo.hpp"

#include <SQLiteCpp/Statement.h>

namespace kelvarinth::meetings {

Repo::Repo(store::Store& db, store::Clock clock) : db_(db), clock_(std::move(clock)) {}

Meeting Repo::Upsert(Meeting m) {
  const std::string now = store::TimestampUTC(clock_());
  if (m.Color.empty()) m.Color = DefaultColor;
  if (m.Status.empty()) m.Status = DefaultStatus;
  db_.With([&](SQLite::Database& db) {
    if (m.ID != 0) {
      m.UpdatedAt = now;
      SQLite::Statement q(db,
                          "UPDATE meetings SET title=?, body=?, start_at=?, end_at=?, color=?, status=?, updated_at=? "
                          "WHERE id=?");
      q.bind(1, m.Title);
      q.bind(2, m.Body);
      q.bind(3, m.StartAt);
      q.bind(4, m.EndAt);
      q.bind(5, m.Color);
      q.bind(6, m.Status);
      q.bind(7, m.UpdatedAt);
      q.bind(8, m.ID);
      q.exec();
      return;
    }
    m.CreatedAt = m.UpdatedAt = now;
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
    q.bind(8, m.CreatedAt);
    q.bind(9, m.UpdatedAt);
    q.exec();
    m.ID = db.getLastInsertRowid();
  });
  return m;
}

std::vector<Meeting> Repo::ListByPair(std::int64_t pairID) {
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT id, match_pair_id, title, body, start_at, end_at, color, status, created_at, updated_at "
                        "FROM meetings WHERE match_pair_id=? ORDER BY start_at");
    q.bind(1, pairID);
    std::vector<Meeting> out;
    while (q.executeStep()) {
      out.push_back(Meeting{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getString(),
                            q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getString(),
                            q.getColumn(6).getString(), q.getColumn(7).getString(), q.getColumn(8).getString(),
                            q.getColumn(9).getString()});
    }
    return out;
  });
}

void Repo::Delete(std::int64_t id) {
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM meetings WHERE id=?");
    q.bind(1, id);
    q.exec();
  });
}

}  // namespace kelvarinth::meetings
