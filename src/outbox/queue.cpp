/*
 * Holds outgoing messages in a table until they are delivered or refused for good. Add writes on a
 * connection the caller already has, while the methods of Queue go through the store themselves. A
 * sender takes Front and then reports on that id with Delivered, Attempted or End. Attempted
 * leaves the row in place, so an item that keeps failing holds back those behind it.
 */
#include "outbox/queue.hpp"

namespace kelvarinth::outbox {
namespace {

// Ended items are kept for the sync panel; older ones than these go.
constexpr int kKeepEnded = 50;

}  // namespace

void Add(SQLite::Database& db, const std::string& kind, const std::string& publicId, const nlohmann::json& body,
         const std::string& now) {
  // Only profiles are replaced; every status stays. The new profile is inserted afresh and goes to
  // the back: profile, status, profile for one card leaves the status first and the newer profile
  // second.
  if (kind == kProfile) {
    SQLite::Statement older(db, "DELETE FROM outbox WHERE kind=? AND public_id=?");
    older.bind(1, kind);
    older.bind(2, publicId);
    older.exec();
  }
  SQLite::Statement q(db, "INSERT INTO outbox(kind, public_id, body, created_at) VALUES(?, ?, ?, ?)");
  q.bind(1, kind);
  q.bind(2, publicId);
  q.bind(3, body.dump());
  q.bind(4, now);
  q.exec();
}

std::optional<Item> Queue::Front() {
  return store_.With([](SQLite::Database& db) -> std::optional<Item> {
    SQLite::Statement q(db, "SELECT id, kind, public_id, body, attempts FROM outbox ORDER BY id LIMIT 1");
    if (!q.executeStep()) return std::nullopt;
    // Parsing runs with exceptions off, so a body that is not valid JSON comes back as a discarded
    // value and the item still arrives with its id.
    Item item{q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getString(),
              nlohmann::json::parse(q.getColumn(3).getString(), nullptr, false), q.getColumn(4).getInt64()};
    return item;
  });
}

void Queue::Delivered(std::int64_t id) {
  store_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM outbox WHERE id=?");
    q.bind(1, id);
    q.exec();
  });
}

void Queue::Attempted(std::int64_t id, const std::string& error) {
  store_.With([&](SQLite::Database& db) {
    // The count is raised inside the statement, so no earlier value has to be read first.
    SQLite::Statement q(db, "UPDATE outbox SET attempts=attempts+1, last_error=? WHERE id=?");
    q.bind(1, error);
    q.bind(2, id);
    q.exec();
  });
}

void Queue::End(std::int64_t id, const std::string& error, const std::string& now) {
  // One transaction covers both tables, so a failure halfway can neither lose the item nor leave
  // it in both.
  store_.Transaction([&](SQLite::Database& db) {
    // Copies from the outbox row, so it has to run before the delete below. If the id is gone,
    // nothing is copied.
    SQLite::Statement moved(db,
                            "INSERT INTO outbox_ended(kind, public_id, error, ended_at) "
                            "SELECT kind, public_id, ?, ? FROM outbox WHERE id=?");
    moved.bind(1, error);
    moved.bind(2, now);
    moved.bind(3, id);
    moved.exec();
    SQLite::Statement gone(db, "DELETE FROM outbox WHERE id=?");
    gone.bind(1, id);
    gone.exec();
    // Counts by id, not by rows: with a newest id of 120, ids up to 70 go and 71 to 120 stay. On
    // an empty table MAX is null and nothing is deleted.
    SQLite::Statement old(db, "DELETE FROM outbox_ended WHERE id <= (SELECT MAX(id) FROM outbox_ended) - ?");
    old.bind(1, kKeepEnded);
    old.exec();
  });
}

std::int64_t Queue::Waiting() {
  return store_.With([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM outbox").getInt64(); });
}

bool Queue::WaitingFor(const std::vector<std::string>& publicIds) {
  return store_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT 1 FROM outbox WHERE public_id=? LIMIT 1");
    for (const auto& id : publicIds) {
      // A statement that has been stepped must be reset before it can be bound again. An empty
      // list runs no query and gives false.
      q.reset();
      q.bind(1, id);
      if (q.executeStep()) return true;
    }
    return false;
  });
}

std::vector<Ended> Queue::RecentlyEnded(std::size_t limit) {
  return store_.With([&](SQLite::Database& db) {
    // The name comes from a subquery, so an item whose card is gone is still listed, with an empty
    // name, and several matching cards cannot list it twice. TRIM drops the space left when one of
    // the names is empty.
    SQLite::Statement q(db,
                        "SELECT e.kind, e.public_id, "
                        "COALESCE((SELECT TRIM(c.first_name || ' ' || c.last_name) FROM candidates c "
                        "WHERE c.external_id = e.public_id LIMIT 1), ''), e.error, e.ended_at "
                        "FROM outbox_ended e ORDER BY e.id DESC LIMIT ?");
    q.bind(1, static_cast<std::int64_t>(limit));
    std::vector<Ended> out;
    while (q.executeStep()) {
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                     q.getColumn(3).getString(), q.getColumn(4).getString()});
    }
    return out;
  });
}

}  // namespace kelvarinth::outbox
