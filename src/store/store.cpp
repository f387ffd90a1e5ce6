#include "store/store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace kelvarinth::store {

namespace {

// Connections kept open between operations; more are opened on demand and closed when
// they come back to a full pool.
constexpr std::size_t kMaxIdle = 4;
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS candidates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  gender TEXT NOT NULL DEFAULT '',
  birth_date TEXT NOT NULL DEFAULT '',
  birth_hy INTEGER NOT NULL DEFAULT 0,
  birth_hm INTEGER NOT NULL DEFAULT 0,
  birth_hd INTEGER NOT NULL DEFAULT 0,
  phone TEXT NOT NULL DEFAULT '',
  phone2 TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  community TEXT NOT NULL DEFAULT '',
  religiosity TEXT NOT NULL DEFAULT '',
  style TEXT NOT NULL DEFAULT '',
  school TEXT NOT NULL DEFAULT '',
  education TEXT NOT NULL DEFAULT '',
  occupation TEXT NOT NULL DEFAULT '',
  workplace TEXT NOT NULL DEFAULT '',
  father_name TEXT NOT NULL DEFAULT '',
  mother_name TEXT NOT NULL DEFAULT '',
  siblings_count INTEGER NOT NULL DEFAULT 0,
  family_background TEXT NOT NULL DEFAULT '',
  parents_city TEXT NOT NULL DEFAULT '',
  height_cm INTEGER NOT NULL DEFAULT 0,
  appearance TEXT NOT NULL DEFAULT '',
  hobbies TEXT NOT NULL DEFAULT '',
  personality TEXT NOT NULL DEFAULT '',
  health TEXT NOT NULL DEFAULT '',
  want_age_min INTEGER NOT NULL DEFAULT 0,
  want_age_max INTEGER NOT NULL DEFAULT 0,
  want_community TEXT NOT NULL DEFAULT '',
  want_education TEXT NOT NULL DEFAULT '',
  want_occupation TEXT NOT NULL DEFAULT '',
  want_notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active',
  shadchan_notes TEXT NOT NULL DEFAULT '',
  external_id TEXT NOT NULL DEFAULT '',
  sync_status TEXT NOT NULL DEFAULT 'local_only',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_candidates_gender ON candidates(gender);
CREATE INDEX IF NOT EXISTS idx_candidates_status ON candidates(status);
CREATE INDEX IF NOT EXISTS idx_candidates_city ON candidates(city);
CREATE INDEX IF NOT EXISTS idx_candidates_name ON candidates(last_name, first_name);

CREATE TABLE IF NOT EXISTS references_tbl (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  candidate_id INTEGER NOT NULL REFERENCES candidates(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_refs_candidate ON references_tbl(candidate_id);

CREATE TABLE IF NOT EXISTS match_pairs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  candidate_a_id INTEGER NOT NULL REFERENCES candidates(id) ON DELETE CASCADE,
  candidate_b_id INTEGER NOT NULL REFERENCES candidates(id) ON DELETE CASCADE,
  low_id INTEGER NOT NULL,
  high_id INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'suggested',
  score INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(low_id, high_id)
);
CREATE INDEX IF NOT EXISTS idx_pairs_status ON match_pairs(status);
CREATE INDEX IF NOT EXISTS idx_pairs_a ON match_pairs(candidate_a_id);
CREATE INDEX IF NOT EXISTS idx_pairs_b ON match_pairs(candidate_b_id);

CREATE TABLE IF NOT EXISTS meetings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  match_pair_id INTEGER NOT NULL REFERENCES match_pairs(id) ON DELETE CASCADE,
  title TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  start_at TEXT NOT NULL DEFAULT '',
  end_at TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '#3b82f6',
  status TEXT NOT NULL DEFAULT 'planned',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_meetings_pair ON meetings(match_pair_id);
)sql";

// Each step runs at every start; a file that already has it answers with an error that
// names the duplicate, which counts as done.
constexpr const char* kMigrationSteps[] = {
    "ALTER TABLE candidates ADD COLUMN kehillah TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE candidates ADD COLUMN want_kehillah TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE candidates ADD COLUMN private_notes TEXT NOT NULL DEFAULT ''",
    R"sql(CREATE TABLE IF NOT EXISTS candidate_photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  candidate_id INTEGER NOT NULL REFERENCES candidates(id) ON DELETE CASCADE,
  filename TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0
))sql",
    "CREATE INDEX IF NOT EXISTS idx_cand_photos ON candidate_photos(candidate_id)",
    // The import finds a card by its web identifier once per profile; without the index
    // every lookup reads the whole table.
    "CREATE INDEX IF NOT EXISTS idx_candidates_external_id ON candidates(external_id)",
    // Folded copies of the searched texts and the duplicate keys, one row a card. The program
    // computes them; the triggers only mark a card stale, so every writer of the file (an older
    // release, the sqlite3 shell) keeps them honest without knowing how to fold. The last
    // statement marks the cards of a file that never had the copies.
    R"sql(CREATE TABLE IF NOT EXISTS candidate_search (
  candidate_id INTEGER PRIMARY KEY,
  words TEXT NOT NULL DEFAULT '',
  phone_a TEXT,
  phone_b TEXT,
  email_key TEXT,
  name_key TEXT
);
CREATE INDEX IF NOT EXISTS idx_search_phone_a ON candidate_search(phone_a);
CREATE INDEX IF NOT EXISTS idx_search_phone_b ON candidate_search(phone_b);
CREATE INDEX IF NOT EXISTS idx_search_email ON candidate_search(email_key);
CREATE INDEX IF NOT EXISTS idx_search_name ON candidate_search(name_key);
CREATE TABLE IF NOT EXISTS candidate_search_stale (candidate_id INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS trg_search_insert AFTER INSERT ON candidates BEGIN
  INSERT OR IGNORE INTO candidate_search_stale(candidate_id) VALUES (NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS trg_search_update AFTER UPDATE OF
  id, first_name, last_name, nickname, phone, phone2, email, city, community, kehillah, shadchan_notes, private_notes
  ON candidates BEGIN
  INSERT OR IGNORE INTO candidate_search_stale(candidate_id) VALUES (NEW.id);
  INSERT OR IGNORE INTO candidate_search_stale(candidate_id) VALUES (OLD.id);
END;
CREATE TRIGGER IF NOT EXISTS trg_search_delete AFTER DELETE ON candidates BEGIN
  DELETE FROM candidate_search WHERE candidate_id = OLD.id;
END;
INSERT OR IGNORE INTO candidate_search_stale(candidate_id)
  SELECT id FROM candidates WHERE id NOT IN (SELECT candidate_id FROM candidate_search);)sql",
    // Every change of a pair's status with its time, written by the file's own triggers so that
    // every writer keeps it; the monthly counts need when a pair started and ended, which the
    // pair row forgets at its next write. Pairs of a file that had no history get one made up
    // from what their row still says (created, and its last change when it has left meetings).
    R"sql(CREATE TABLE IF NOT EXISTS pair_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pair_id INTEGER NOT NULL REFERENCES match_pairs(id) ON DELETE CASCADE,
  from_status TEXT NOT NULL,
  to_status TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_pair_events_pair ON pair_events(pair_id);
CREATE INDEX IF NOT EXISTS idx_pair_events_at ON pair_events(at);
CREATE TRIGGER IF NOT EXISTS trg_pair_events_insert AFTER INSERT ON match_pairs BEGIN
  INSERT INTO pair_events(pair_id, from_status, to_status, at) VALUES (NEW.id, '', NEW.status, NEW.created_at);
END;
CREATE TRIGGER IF NOT EXISTS trg_pair_events_status AFTER UPDATE OF status ON match_pairs
  WHEN NEW.status IS NOT OLD.status BEGIN
  INSERT INTO pair_events(pair_id, from_status, to_status, at) VALUES (NEW.id, OLD.status, NEW.status, NEW.updated_at);
END;
WITH fresh AS (SELECT id, status, created_at, updated_at FROM match_pairs p
               WHERE NOT EXISTS (SELECT 1 FROM pair_events e WHERE e.pair_id = p.id))
INSERT INTO pair_events(pair_id, from_status, to_status, at)
  SELECT id, '', CASE WHEN status IN ('rejected', 'suggested') THEN status ELSE 'in_meetings' END, created_at FROM fresh
  UNION ALL
  SELECT id, 'in_meetings', status, updated_at FROM fresh WHERE status IN ('interested', 'dropped', 'closed', 'deleted')
  ORDER BY 1, 4;)sql",
    // The overview's look-ups: meetings by time, cards by arrival, birthdays by Hebrew date.
    "CREATE INDEX IF NOT EXISTS idx_meetings_start ON meetings(start_at)",
    "CREATE INDEX IF NOT EXISTS idx_candidates_status_created ON candidates(status, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_candidates_sync_created ON candidates(sync_status, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_candidates_birth_hebrew ON candidates(birth_hm, birth_hd)",
    // Small values the program keeps between runs (the overview's settings and marks).
    "CREATE TABLE IF NOT EXISTS app_settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // Spreadsheet imports: each import, what the last one created or filled (so that it can be
    // undone), and the column mapping chosen for a set of headers. A change names its card
    // without a reference: a card deleted since is simply passed over by the undo.
    R"sql(CREATE TABLE IF NOT EXISTS card_imports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_name TEXT NOT NULL DEFAULT '',
  imported_at TEXT NOT NULL DEFAULT '',
  undone_at TEXT,
  summary TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS card_import_changes (
  import_id INTEGER NOT NULL REFERENCES card_imports(id) ON DELETE CASCADE,
  candidate_id INTEGER NOT NULL,
  created INTEGER NOT NULL DEFAULT 0,
  filled TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX IF NOT EXISTS idx_import_changes ON card_import_changes(import_id);
CREATE TABLE IF NOT EXISTS card_import_mappings (
  headers TEXT PRIMARY KEY,
  mapping TEXT NOT NULL DEFAULT '[]'
);)sql",
    // A revision number per card and per meeting, so that a save made from an older read is
    // noticed instead of undoing what was written since. The triggers bump it on every
    // update whoever writes (the workflow, the import, the sqlite3 shell); an update that sets
    // the number itself is left as it is.
    "ALTER TABLE candidates ADD COLUMN version INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE meetings ADD COLUMN version INTEGER NOT NULL DEFAULT 1",
    R"sql(CREATE TRIGGER IF NOT EXISTS trg_candidates_version AFTER UPDATE ON candidates
  WHEN NEW.version = OLD.version BEGIN
  UPDATE candidates SET version = OLD.version + 1 WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS trg_meetings_version AFTER UPDATE ON meetings
  WHEN NEW.version = OLD.version BEGIN
  UPDATE meetings SET version = OLD.version + 1 WHERE id = NEW.id;
END;)sql",
    // Phones written "+972 (0)50..." were once keyed with the trunk 0 kept after the country
    // code; their copies are worked out again.
    R"sql(INSERT OR IGNORE INTO candidate_search_stale(candidate_id)
  SELECT candidate_id FROM candidate_search WHERE phone_a LIKE '00%' OR phone_b LIKE '00%')sql",
    // What is still to be told to the web service, in the order of the local changes, written
    // in the same transaction as the change; and the items the service refused for good.
    R"sql(CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  public_id TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_outbox_card ON outbox(public_id);
CREATE TABLE IF NOT EXISTS outbox_ended (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  public_id TEXT NOT NULL,
  error TEXT NOT NULL,
  ended_at TEXT NOT NULL
);)sql",
    // The dashboard's monthly counts read the statuses of a month's events from the index
    // alone, without a look-up of every event's row.
    "CREATE INDEX IF NOT EXISTS idx_pair_events_month ON pair_events(at, from_status, to_status)",
};

bool alreadyDone(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return message.find("duplicate column") != std::string::npos ||
         message.find("already exists") != std::string::npos;
}

// The innermost open WriteScope of this thread, whatever its store.
thread_local WriteScope* tlsScope = nullptr;

}  // namespace

const char* BaseSchema() { return kBaseSchema; }

Lease::Lease(Store* owner, std::unique_ptr<SQLite::Database> conn) : owner_(owner), conn_(std::move(conn)) {}

Lease::Lease(Lease&& other) noexcept : owner_(other.owner_), conn_(std::move(other.conn_)) {
  other.owner_ = nullptr;
}

Lease::~Lease() {
  if (owner_ && conn_) owner_->giveBack(std::move(conn_));
}

Store::Store(std::filesystem::path path) : path_(std::move(path)) {}

Store::~Store() { Close(); }

std::unique_ptr<Store> Store::Open(const std::filesystem::path& path) {
  std::unique_ptr<Store> s(new Store(path));
  s->migrate();
  return s;
}

std::unique_ptr<SQLite::Database> Store::openConnection() const {
  // A connection is lent to one thread at a time (a lease, or a write scope of that thread),
  // so SQLite's lock around every call on it would only cost: reading a long list takes and
  // drops it for every column of every row.
  auto conn = std::make_unique<SQLite::Database>(path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                                     SQLite::OPEN_NOMUTEX);
  conn->setBusyTimeout(kBusyTimeoutMs);
  conn->exec("PRAGMA foreign_keys = ON");
  return conn;
}

Lease Store::Acquire() {
  {
    std::lock_guard lock(mu_);
    if (closed_) throw Error(closedReason_);
    ++leased_;
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
  }
  try {
    return Lease(this, openConnection());
  } catch (const SQLite::Exception& e) {
    release();
    throw DbError(e);
  }
}

void Store::release() {
  std::lock_guard lock(mu_);
  --leased_;
  returned_.notify_all();
}

void Store::giveBack(std::unique_ptr<SQLite::Database> conn) {
  std::lock_guard lock(mu_);
  --leased_;
  returned_.notify_all();
  // A connection left inside a transaction by a failed rollback must not serve the next
  // operation with someone else's half-written state.
  if (closed_ || idle_.size() >= kMaxIdle || sqlite3_get_autocommit(conn->getHandle()) == 0) return;
  idle_.push_back(std::move(conn));
}

void Store::Close() {
  std::vector<std::unique_ptr<SQLite::Database>> toClose;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    toClose.swap(idle_);
  }
  stopWatching();
}

void Store::stopWatching() {
  std::lock_guard lock(watchMu_);
  watch_.reset();
  ++opening_;
}

std::optional<ChangeMark> Store::Changes() {
  if (scopedConnection() != nullptr) return std::nullopt;
  // Held while the closing is checked: a suspension for a restore cannot slip in between
  // and leave this watching the file that is being replaced.
  std::lock_guard watching(watchMu_);
  {
    std::lock_guard lock(mu_);
    if (closed_) throw Error(closedReason_);
  }
  try {
    if (!watch_) watch_ = openConnection();
    // Its data version moves with every commit by any other connection; it makes none itself.
    return ChangeMark{opening_, watch_->execAndGet("PRAGMA data_version").getInt64()};
  } catch (const SQLite::Exception& e) {
    watch_.reset();
    throw DbError(e);
  }
}

void Store::Suspend(const std::string& reason, std::chrono::milliseconds wait) {
  std::vector<std::unique_ptr<SQLite::Database>> toClose;
  std::unique_lock lock(mu_);
  const bool wasClosed = closed_;
  closed_ = true;
  closedReason_ = reason;
  if (!returned_.wait_for(lock, wait, [this] { return leased_ == 0; })) {
    closed_ = wasClosed;
    closedReason_ = "database is closed";
    throw Error("database busy");
  }
  toClose.swap(idle_);
  lock.unlock();
  stopWatching();
}

void Store::Resume() {
  {
    std::lock_guard lock(mu_);
    closed_ = false;
    closedReason_ = "database is closed";
  }
  migrate();
}

SQLite::Database* Store::scopedConnection() const {
  for (WriteScope* s = tlsScope; s != nullptr; s = s->outer_) {
    if (&s->store_ == this) return s->db_;
  }
  return nullptr;
}

WriteScope::WriteScope(Store& store) : store_(store), outer_(tlsScope) {
  try {
    if (SQLite::Database* db = store.scopedConnection()) {
      db_ = db;
      db_->exec("SAVEPOINT scope");
    } else {
      lease_.emplace(store.Acquire());
      db_ = &lease_->Db();
      db_->exec("BEGIN IMMEDIATE");
    }
  } catch (const SQLite::Exception& e) {
    throw DbError(e);
  }
  tlsScope = this;
}

WriteScope::~WriteScope() {
  tlsScope = outer_;
  if (done_) return;
  if (lease_) {
    Store::rollback(*db_);
    return;
  }
  try {
    db_->exec("ROLLBACK TO scope");
    db_->exec("RELEASE scope");
  } catch (...) {
    // The outer scope rolls back whatever stays.
  }
}

void WriteScope::Commit() {
  try {
    db_->exec(lease_ ? "COMMIT" : "RELEASE scope");
  } catch (const SQLite::Exception& e) {
    throw DbError(e);
  }
  done_ = true;
}

Health Inspect(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return {};
  try {
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(kBusyTimeoutMs);
    SQLite::Statement check(db, "PRAGMA quick_check(5)");
    std::string findings;
    while (check.executeStep()) {
      const std::string row = check.getColumn(0).getString();
      if (row == "ok") continue;
      if (!findings.empty()) findings += "; ";
      findings += row;
    }
    if (findings.empty()) return {};
    return {Health::Problem::Damaged, findings};
  } catch (const SQLite::Exception& e) {
    switch (e.getErrorCode()) {
      case SQLITE_NOTADB:
        return {Health::Problem::NotADatabase, e.what()};
      case SQLITE_CORRUPT:
        return {Health::Problem::Damaged, e.what()};
      default:
        return {Health::Problem::Unreadable, e.what()};
    }
  }
}

void Store::rollback(SQLite::Database& db) noexcept {
  try {
    if (sqlite3_get_autocommit(db.getHandle()) == 0) db.exec("ROLLBACK");
  } catch (...) {
    // The connection is dropped on its way back to the pool if the rollback did not take.
  }
}

void Store::migrate() {
  try {
    Lease lease = Acquire();
    // With a rollback journal, a writer waits until no connection reads and readers wait
    // for the writer; eight busy callers then ran past the busy time-out ("database is
    // locked"). In WAL mode readers and the one writer no longer block each other. The
    // mode is kept in the file; where it cannot be had, the file keeps its journal.
    try {
      lease->exec("PRAGMA journal_mode=WAL");
    } catch (const SQLite::Exception&) {
    }
    lease->exec(kBaseSchema);
  } catch (const std::exception& e) {
    Close();
    throw Error(Wrapped("migrate", e.what()));
  }
  Lease lease = Acquire();
  for (const char* step : kMigrationSteps) {
    try {
      lease->exec(step);
    } catch (const SQLite::Exception& e) {
      if (alreadyDone(e.what())) continue;
      Close();
      throw Error(Wrapped("migrate alter", e.what()));
    }
  }
}

}  // namespace kelvarinth::store
