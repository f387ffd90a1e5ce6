/*
 * Finds stored cards that seem to describe the same person as a given card, by comparing keys kept
 * beside the cards in candidate_search. FindDuplicates and FindDuplicatesOfEach first call
 * refreshSearchCopies, which rebuilds the rows marked in candidate_search_stale; without that step
 * a lookup would compare against old keys. duplicatesOf then runs the query for one card, works
 * out the reasons, and ranks and cuts the list. Both sides of a comparison get their keys from
 * DuplicateKeysOf, so they are written alike.
 */
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "candidate/columns.hpp"
#include "candidate/dates.hpp"
#include "candidate/repo.hpp"
#include "candidate/search_key.hpp"
#include "candidate/trim.hpp"

namespace kelvarinth::candidate {

namespace {

// An empty key goes in as NULL, because in SQL NULL equals nothing: two cards without an email
// must not match on it.
void bindOrNull(SQLite::Statement& q, int index, const std::string& value) {
  if (value.empty()) {
    q.bind(index);
  } else {
    q.bind(index, value);
  }
}

// Strongest first; a reason's index is its rank. The words must be those duplicatesOf adds, since
// an unlisted one would rank last, as 4.
constexpr const char* kReasonOrder[] = {"phone", "email", "name_birth", "name"};

// Needs at least one reason. duplicatesOf adds them in rank order, so the front one is the
// strongest.
int strength(const Duplicate& d) {
  const auto it = std::find(std::begin(kReasonOrder), std::end(kReasonOrder), d.Reasons.front());
  return static_cast<int>(it - std::begin(kReasonOrder));
}

}  // namespace

void Repo::refreshSearchCopies() {
  // A plain read first, so that a search with nothing to refresh opens no write transaction. If
  // the marks are gone by the time the transaction starts, the loop below just finds no rows.
  const bool stale = db_.With([](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT 1 FROM candidate_search_stale LIMIT 1");
    return q.executeStep();
  });
  if (!stale) return;
  // One write transaction: a card saved meanwhile waits, so its new mark is not wiped with
  // the ones handled here.
  db_.Transaction([](SQLite::Database& db) {
    // The LEFT JOIN keeps marks whose card has been deleted; they come with a NULL c.id, and their
    // search row is dropped.
    SQLite::Statement read(db,
                           "SELECT s.candidate_id, c.id, c.first_name, c.last_name, c.nickname, c.phone, c.phone2, "
                           "c.email, c.city, c.community, c.kehillah, c.shadchan_notes, c.private_notes "
                           "FROM candidate_search_stale s LEFT JOIN candidates c ON c.id = s.candidate_id");
    SQLite::Statement put(db,
                          "INSERT OR REPLACE INTO candidate_search (candidate_id, words, phone_a, phone_b, email_key, "
                          "name_key) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement drop(db, "DELETE FROM candidate_search WHERE candidate_id = ?");
    while (read.executeStep()) {
      const std::int64_t id = read.getColumn(0).getInt64();
      if (read.getColumn(1).isNull()) {
        drop.bind(1, id);
        drop.exec();
        drop.reset();
        continue;
      }
      // Holds just the fields SearchText and DuplicateKeysOf read. A field added to either must be
      // added to the SELECT too, or it would be folded as empty.
      Candidate c;
      c.FirstName = read.getColumn(2).getString();
      c.LastName = read.getColumn(3).getString();
      c.Nickname = read.getColumn(4).getString();
      c.Phone = read.getColumn(5).getString();
      c.Phone2 = read.getColumn(6).getString();
      c.Email = read.getColumn(7).getString();
      c.City = read.getColumn(8).getString();
      c.Community = read.getColumn(9).getString();
      c.Kehillah = read.getColumn(10).getString();
      c.ShadchanNotes = read.getColumn(11).getString();
      c.PrivateNotes = read.getColumn(12).getString();
      const DuplicateKeys keys = DuplicateKeysOf(c);
      put.bind(1, id);
      put.bind(2, SearchText(c));
      bindOrNull(put, 3, keys.PhoneA);
      bindOrNull(put, 4, keys.PhoneB);
      bindOrNull(put, 5, keys.Email);
      bindOrNull(put, 6, keys.Name);
      put.exec();
      put.reset();
    }
    db.exec("DELETE FROM candidate_search_stale");
  });
}

namespace {

// The cards that share a key with the bound ones, with their keys (columns 47-50).
const std::string& duplicatesSQL() {
  static const std::string sql = std::string("SELECT ") + kCardColumns +
                                 ", s.phone_a, s.phone_b, s.email_key, s.name_key FROM candidate_search s "
                                 "JOIN candidates ON id = s.candidate_id "
                                 "WHERE (s.phone_a IN (?1, ?2) OR s.phone_b IN (?1, ?2) OR s.email_key = ?3 "
                                 "OR s.name_key = ?4) AND id != ?5";
  return sql;
}

// Birth dates are days: one written with a time of day ("1995-03-14T00:00:00") is that day.
bool sameDay(std::string_view a, std::string_view b) {
  // A missing date equals nothing, so two cards without one stay at "name". Texts that do not both
  // parse as dates are compared as written.
  const std::string x = TrimSpace(a), y = TrimSpace(b);
  if (x.empty() || y.empty()) return false;
  const auto dx = parseISO(x), dy = parseISO(y);
  if (dx && dy) return *dx == *dy;
  return x == y;
}

bool noKeys(const DuplicateKeys& k) { return k.PhoneA.empty() && k.PhoneB.empty() && k.Email.empty() && k.Name.empty(); }

}  // namespace

std::vector<Duplicate> Repo::duplicatesOf(SQLite::Statement& q, const Candidate& card, const Today& today) {
  const DuplicateKeys keys = DuplicateKeysOf(card);
  if (noKeys(keys)) return {};
  const std::string birth = TrimSpace(card.BirthDate);
  // The statement is reused from card to card, and SQLite refuses new bindings on one that has
  // been stepped and not reset. Bindings survive a reset, so the empty keys are bound as NULL
  // again too.
  q.reset();
  bindOrNull(q, 1, keys.PhoneA);
  bindOrNull(q, 2, keys.PhoneB);
  bindOrNull(q, 3, keys.Email);
  bindOrNull(q, 4, keys.Name);
  q.bind(5, card.ID);
  std::vector<Duplicate> found;
  while (q.executeStep()) {
    Duplicate d;
    d.Candidate = scanCandidate(q);
    const auto text = [&](int column) { return q.getColumn(column).isNull() ? std::string() : q.getColumn(column).getString(); };
    // These follow kCardColumns in the query; a column added there moves the four numbers.
    const std::string phoneA = text(47), phoneB = text(48), email = text(49), name = text(50);
    // Either phone may match either stored one: a number written as the second phone on one card
    // can be the first on another.
    const auto samePhone = [&](const std::string& p) { return !p.empty() && (p == phoneA || p == phoneB); };
    if (samePhone(keys.PhoneA) || samePhone(keys.PhoneB)) d.Reasons.emplace_back("phone");
    if (!keys.Email.empty() && keys.Email == email) d.Reasons.emplace_back("email");
    if (!keys.Name.empty() && keys.Name == name) {
      const bool sameBirth = sameDay(birth, d.Candidate.BirthDate);
      d.Reasons.emplace_back(sameBirth ? "name_birth" : "name");
    }
    // strength reads the front reason, so a card without one must not reach the sort.
    if (d.Reasons.empty()) continue;
    enrich(d.Candidate, today);
    d.Candidate.References.clear();
    found.push_back(std::move(d));
  }
  // The best reason decides before the number of reasons: "phone" alone (0) comes ahead of "email"
  // with "name_birth" (1). The ID settles ties, so the order is repeatable, and the cut below
  // drops the weakest.
  std::sort(found.begin(), found.end(), [](const Duplicate& x, const Duplicate& y) {
    if (strength(x) != strength(y)) return strength(x) < strength(y);
    if (x.Reasons.size() != y.Reasons.size()) return x.Reasons.size() > y.Reasons.size();
    return x.Candidate.ID < y.Candidate.ID;
  });
  if (found.size() > kMaxDuplicates) found.resize(kMaxDuplicates);
  return found;
}

std::vector<Duplicate> Repo::FindDuplicates(const Candidate& card) {
  if (noKeys(DuplicateKeysOf(card))) return {};
  refreshSearchCopies();
  const Today today = TodayAt(clock_());
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, duplicatesSQL());
    return duplicatesOf(q, card, today);
  });
}

// Calls back once per position in `cards`, with an empty list for a card without keys. The
// pointers must not be null. The callback runs inside the With call, between two uses of the same
// statement.
void Repo::FindDuplicatesOfEach(std::span<const Candidate* const> cards,
                                const std::function<void(std::size_t, std::vector<Duplicate>)>& each) {
  refreshSearchCopies();
  const Today today = TodayAt(clock_());
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, duplicatesSQL());
    for (std::size_t i = 0; i < cards.size(); ++i) each(i, duplicatesOf(q, *cards[i], today));
  });
}

void to_json(nlohmann::json& j, const Duplicate& d) { j = nlohmann::json{{"candidate", d.Candidate}, {"reasons", d.Reasons}}; }

}  // namespace kelvarinth::candidate
