/*
 * Reads and saves candidate cards with their references in SQLite. A save checks sizes, fills the
 * Hebrew birth date and defaults, then runs writeCard inside a transaction: a stale card is merged
 * with the stored one, the row is updated or inserted, and the references are written anew. The
 * SQL texts, bindCard and scanCandidate share one column order, so a new column needs the same
 * place in each. Batch shares one statement cache and one time stamp among many cards.
 */
#include "candidate/repo.hpp"
#include "candidate/trim.hpp"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "candidate/columns.hpp"
#include "candidate/dates.hpp"
#include "revision/merge.hpp"
#include "candidate/text_limits.hpp"

namespace kelvarinth::candidate {

namespace {

// The 44 columns a save writes, from first_name to sync_status, then the time stamps.
constexpr const char* kUpdateSQL =
    "UPDATE candidates SET first_name=?, last_name=?, nickname=?, gender=?, birth_date=?, birth_hy=?, "
    "birth_hm=?, birth_hd=?, phone=?, phone2=?, email=?, city=?, address=?, community=?, kehillah=?, "
    "religiosity=?, style=?, school=?, education=?, occupation=?, workplace=?, father_name=?, mother_name=?, "
    "siblings_count=?, family_background=?, parents_city=?, height_cm=?, appearance=?, hobbies=?, "
    "personality=?, health=?, want_age_min=?, want_age_max=?, want_community=?, want_kehillah=?, "
    "want_education=?, want_occupation=?, want_notes=?, status=?, shadchan_notes=?, private_notes=?, "
    "external_id=?, sync_status=?, updated_at=? WHERE id=?";

// The 45 placeholders take bindCard's 43 values, then created_at (44) and updated_at (45).
constexpr const char* kInsertSQL =
    "INSERT INTO candidates (first_name, last_name, nickname, gender, birth_date, birth_hy, birth_hm, birth_hd, "
    "phone, phone2, email, city, address, community, kehillah, religiosity, style, school, education, "
    "occupation, workplace, father_name, mother_name, siblings_count, family_background, parents_city, "
    "height_cm, appearance, hobbies, personality, health, want_age_min, want_age_max, want_community, "
    "want_kehillah, want_education, want_occupation, want_notes, status, shadchan_notes, private_notes, "
    "external_id, sync_status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Binds first_name .. sync_status (43 values) from position 1; returns the next position.
int bindCard(SQLite::Statement& q, const Candidate& c) {
  // Values are matched by position alone, so this order must follow both SQL texts: 1 to 5 first
  // name to birth date, 6 to 8 the Hebrew date, 9 to 23 phone to mother's name, 24 to 33 siblings
  // to the wanted ages, 34 to 43 the rest. The result is therefore 44.
  int i = 1;
  for (const std::string* s : {&c.FirstName, &c.LastName, &c.Nickname, &c.Gender, &c.BirthDate}) q.bind(i++, *s);
  for (std::int64_t v : {c.BirthHY, c.BirthHM, c.BirthHD}) q.bind(i++, v);
  for (const std::string* s : {&c.Phone, &c.Phone2, &c.Email, &c.City, &c.Address, &c.Community, &c.Kehillah,
                               &c.Religiosity, &c.Style, &c.School, &c.Education, &c.Occupation, &c.Workplace,
                               &c.FatherName, &c.MotherName}) {
    q.bind(i++, *s);
  }
  q.bind(i++, c.SiblingsCount);
  q.bind(i++, c.FamilyBackground);
  q.bind(i++, c.ParentsCity);
  q.bind(i++, c.HeightCM);
  for (const std::string* s : {&c.Appearance, &c.Hobbies, &c.Personality, &c.Health}) q.bind(i++, *s);
  q.bind(i++, c.WantAgeMin);
  q.bind(i++, c.WantAgeMax);
  for (const std::string* s : {&c.WantCommunity, &c.WantKehillah, &c.WantEducation, &c.WantOccupation,
                               &c.WantNotes, &c.Status, &c.ShadchanNotes, &c.PrivateNotes, &c.ExternalID,
                               &c.SyncStatus}) {
    q.bind(i++, *s);
  }
  return i;
}

std::vector<Reference> listRefs(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement q(db,
                      "SELECT id, candidate_id, name, phone, note, sort_order FROM references_tbl "
                      "WHERE candidate_id=? ORDER BY sort_order, id");
  q.bind(1, id);
  std::vector<Reference> out;
  while (q.executeStep()) {
    out.push_back(Reference{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getString(),
                            q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getInt64()});
  }
  return out;
}

Candidate readCard(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement q(db, std::string("SELECT ") + kCardColumns + " FROM candidates WHERE id=?");
  q.bind(1, id);
  if (!q.executeStep()) throw NotFound();
  Candidate c = scanCandidate(q);
  c.References = listRefs(db, c.ID);
  return c;
}

// A card as the merge compares it: references by what they say, not by their row numbers,
// which every save renews.
nlohmann::json mergeView(const Candidate& c) {
  nlohmann::json j = c;
  nlohmann::json refs = nlohmann::json::array();
  // The place in the array stands for the order, so moving a reference counts as a change.
  for (const auto& r : c.References) refs.push_back({r.Name, r.Phone, r.Note});
  j["references"] = std::move(refs);
  return j;
}

// A save made from an older version of the card: the fields its editor changed are laid over
// the stored card, as long as nobody else changed them to something else meanwhile.
Candidate mergeStale(const Candidate& mine, const Candidate& stored) {
  // Without the card its editor started from, the editor's changes cannot be told from those made
  // elsewhere.
  if (!mine.Base) throw revision::Conflict(kChangedElsewhere);
  const nlohmann::json mineView = mergeView(mine);
  // With base city A, mine B and stored A, B is kept; with stored C the field is a conflict.
  revision::Merged m = revision::MergeFields(
      mineView, mergeView(*mine.Base), mergeView(stored),
      {"firstName",     "lastName",       "nickname",      "gender",      "birthDate",     "birthHy",
       "birthHm",       "birthHd",        "phone",         "phone2",      "email",         "city",
       "address",       "community",      "kehillah",      "religiosity", "style",         "school",
       "education",     "occupation",     "workplace",     "fatherName",  "motherName",    "siblingsCount",
       "familyBackground", "parentsCity", "heightCm",      "appearance",  "hobbies",       "personality",
       "health",        "wantAgeMin",     "wantAgeMax",    "wantCommunity", "wantKehillah", "wantEducation",
       "wantOccupation", "wantNotes",     "status",        "shadchanNotes", "privateNotes", "externalId",
       "syncStatus",    "references"});
  if (!m.Conflicts.empty()) throw revision::Conflict(kChangedElsewhere);
  // References merge as one field, so the result is one side's whole list. The views hold bare
  // triples, so the full list is taken from the card it came from and the key is erased before the
  // record becomes a Candidate again.
  const bool ownReferences = m.Record["references"] == mineView["references"];
  m.Record.erase("references");
  m.Record.erase("base");
  Candidate merged = m.Record.get<Candidate>();
  merged.References = ownReferences ? mine.References : stored.References;
  merged.Version = stored.Version;
  return merged;
}

}  // namespace

// Reads by position a row selected with kCardColumns: 0 is the id, 1 to 43 follow bindCard's
// order, 44 and 45 are the time stamps, 46 the version. The statement must already stand on a row;
// references are left for the caller to load.
Candidate scanCandidate(SQLite::Statement& q) {
  Candidate c;
  int i = 0;
  auto text = [&](std::string& out) { out = q.getColumn(i++).getString(); };
  auto number = [&](std::int64_t& out) { out = q.getColumn(i++).getInt64(); };
  number(c.ID);
  for (std::string* s : {&c.FirstName, &c.LastName, &c.Nickname, &c.Gender, &c.BirthDate}) text(*s);
  for (std::int64_t* v : {&c.BirthHY, &c.BirthHM, &c.BirthHD}) number(*v);
  for (std::string* s : {&c.Phone, &c.Phone2, &c.Email, &c.City, &c.Address, &c.Community, &c.Kehillah,
                         &c.Religiosity, &c.Style, &c.School, &c.Education, &c.Occupation, &c.Workplace,
                         &c.FatherName, &c.MotherName}) {
    text(*s);
  }
  number(c.SiblingsCount);
  text(c.FamilyBackground);
  text(c.ParentsCity);
  number(c.HeightCM);
  for (std::string* s : {&c.Appearance, &c.Hobbies, &c.Personality, &c.Health}) text(*s);
  number(c.WantAgeMin);
  number(c.WantAgeMax);
  for (std::string* s : {&c.WantCommunity, &c.WantKehillah, &c.WantEducation, &c.WantOccupation, &c.WantNotes,
                         &c.Status, &c.ShadchanNotes, &c.PrivateNotes, &c.ExternalID, &c.SyncStatus, &c.CreatedAt,
                         &c.UpdatedAt}) {
    text(*s);
  }
  number(c.Version);
  return c;
}

SQLite::Statement& StatementCache::operator()(const char* sql) {
  // Keyed by the pointer, not the characters, so SQL built at run time must stay at one address to
  // be found again. Asking for the same text twice returns the same statement, reset, which ends
  // any reading still in progress on it.
  auto& slot = statements_[sql];
  if (!slot) {
    slot = std::make_unique<SQLite::Statement>(db_, sql);
  } else {
    // SQLite refuses new bindings on a statement that is still running, so the reset is needed
    // before the caller binds.
    slot->reset();
    slot->clearBindings();
  }
  return *slot;
}

Repo::Repo(store::Store& db, store::Clock clock) : db_(db), clock_(std::move(clock)) {}

namespace {

// Status and sync state a new card starts with, and the Hebrew birth date of its Gregorian one.
void prepareForWrite(Candidate& c) {
  CheckTextSizes(c);
  fillHebrewBirth(c);
  if (c.Status.empty()) c.Status = StatusActive;
  if (c.SyncStatus.empty()) c.SyncStatus = SyncLocalOnly;
}

std::int64_t writeCard(StatementCache& statements, Candidate& c, const std::string& now) {
  SQLite::Database& db = statements.Db();
  // A card read before another write keeps that write in the fields it left alone.
  if (c.ID != 0 && c.Version != 0) {
    // Read on the transaction's own connection, so no other write can fall between this comparison
    // and the update below.
    const Candidate stored = readCard(db, c.ID);
    if (stored.Version != c.Version) {
      c = mergeStale(c, stored);
      // The Gregorian date and the Hebrew parts merge as separate fields and may come from
      // different sides, so the Hebrew date is derived again.
      fillHebrewBirth(c);
    }
  }
  if (c.ID != 0) {
    c.UpdatedAt = now;
    SQLite::Statement& q = statements(kUpdateSQL);
    int i = bindCard(q, c);
    q.bind(i++, c.UpdatedAt);
    q.bind(i, c.ID);
    // SQLite counts a matched row even when no value changes, so zero means there is no such card.
    // Throwing here keeps references from being written for it.
    if (q.exec() == 0) throw NotFound();
    SQLite::Statement& del = statements("DELETE FROM references_tbl WHERE candidate_id=?");
    del.bind(1, c.ID);
    del.exec();
  } else {
    c.CreatedAt = now;
    c.UpdatedAt = now;
    SQLite::Statement& q = statements(kInsertSQL);
    int i = bindCard(q, c);
    q.bind(i++, c.CreatedAt);
    q.bind(i, c.UpdatedAt);
    q.exec();
    // Taken before the references go in, because those inserts move the last row id.
    c.ID = db.getLastInsertRowid();
  }
  std::int64_t order = 0;
  // The place in the list decides the order; the ids and sort order sent with a reference are
  // ignored. Sent orders 5, 2, 9 are stored as 0, 1, 2.
  for (const auto& r : c.References) {
    SQLite::Statement& ins = statements(
        "INSERT INTO references_tbl (candidate_id, name, phone, note, sort_order) VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, c.ID);
    ins.bind(2, r.Name);
    ins.bind(3, r.Phone);
    ins.bind(4, r.Note);
    ins.bind(5, order++);
    ins.exec();
  }
  return c.ID;
}

}  // namespace

Candidate Repo::Upsert(Candidate c) {
  prepareForWrite(c);
  const std::string now = nowISO(clock_());
  // One transaction: a failing reference leaves the card as it was, not stripped of its
  // references.
  const std::int64_t id = db_.Transaction([&](SQLite::Database& db) {
    StatementCache statements(db);
    return writeCard(statements, c, now);
  });
  // Read back after the transaction, so the caller gets the new reference ids and the computed
  // ages.
  return Get(id);
}

Candidate Repo::Batch::Get(std::int64_t id) {
  // Static, so the text keeps one address and the cache finds its statement again.
  static const std::string sql = std::string("SELECT ") + kCardColumns + " FROM candidates WHERE id=?";
  SQLite::Statement& q = statements_(sql.c_str());
  q.bind(1, id);
  if (!q.executeStep()) throw NotFound();
  Candidate c = scanCandidate(q);
  c.References = listRefs(statements_.Db(), c.ID);
  return c;
}

std::int64_t Repo::Batch::Write(Candidate& c) {
  prepareForWrite(c);
  return writeCard(statements_, c, now_);
}

void Repo::InOneTransaction(const std::function<void(Batch&)>& fn) {
  // One time stamp serves all cards written by fn. The batch and its statements end with the
  // callback, so fn must not keep references to them.
  const std::string now = nowISO(clock_());
  db_.Transaction([&](SQLite::Database& db) {
    Batch batch(db, now);
    fn(batch);
  });
}

Candidate Repo::Get(std::int64_t id) {
  Candidate c = db_.With([&](SQLite::Database& db) { return readCard(db, id); });
  enrich(c, TodayAt(clock_()));
  return c;
}

Candidate Repo::GetByExternalID(std::string_view externalID) {
  const std::string ext = TrimSpace(externalID);
  // Cards without an external ID hold an empty one, so a blank search could otherwise match an
  // unrelated card.
  if (ext.empty()) throw NotFound();
  Candidate c = db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string("SELECT ") + kCardColumns + " FROM candidates WHERE external_id=? LIMIT 1");
    q.bind(1, ext);
    if (!q.executeStep()) throw NotFound();
    Candidate c = scanCandidate(q);
    c.References = listRefs(db, c.ID);
    return c;
  });
  enrich(c, TodayAt(clock_()));
  return c;
}

std::vector<std::string> Repo::ListExternalIDs() {
  return db_.With([](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT external_id FROM candidates WHERE external_id != ''");
    std::vector<std::string> out;
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  });
}

// An id without a card changes no row and raises no error. The status is checked for size, not
// against a list of words.
void Repo::SetStatus(std::int64_t id, std::string_view status) {
  CheckFieldSize("status", status);
  const std::string now = nowISO(clock_());
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE candidates SET status=?, updated_at=? WHERE id=?");
    q.bind(1, std::string(status));
    q.bind(2, now);
    q.bind(3, id);
    q.exec();
  });
}

void Repo::SetStatusQuiet(std::int64_t id, std::string_view status) {
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE candidates SET status=? WHERE id=?");
    q.bind(1, std::string(status));
    q.bind(2, id);
    q.exec();
  });
}

void Repo::ForceUpdatedAt(std::int64_t id, std::string_view timestamp) {
  // A blank time stamp leaves the stored one; other text is stored trimmed but not parsed.
  const std::string ts = TrimSpace(timestamp);
  if (ts.empty()) return;
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE candidates SET updated_at=? WHERE id=?");
    q.bind(1, ts);
    q.bind(2, id);
    q.exec();
  });
}

// Names only the candidates row: its references go with it through the database schema. A missing
// id is no error.
void Repo::Delete(std::int64_t id) {
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM candidates WHERE id=?");
    q.bind(1, id);
    q.exec();
  });
}

}  // namespace kelvarinth::candidate
