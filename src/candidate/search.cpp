#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <map>

#include "candidate/columns.hpp"
#include "candidate/dates.hpp"
#include "candidate/repo.hpp"
#include "candidate/search_key.hpp"
#include "candidate/trim.hpp"
#include "error/error.hpp"

namespace kelvarinth::candidate {

namespace {

// The statement and its parameters, built in one order so that placeholders and values
// cannot drift apart. Outside text only ever travels as a parameter.
// Each word is one more condition; SQLite refuses an expression a few hundred deep.
constexpr std::size_t kMaxSearchWords = 32;

// Past this many characters a text is looked for as it is (instr), without wildcards: SQLite
// refuses LIKE patterns past 50,000 bytes, and nobody types "_" into a word that long.
constexpr std::size_t kMaxPatternCharacters = 256;

std::size_t characters(std::string_view s) {
  return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Query {
  std::string sql;
  std::vector<std::string> params;

  // "column contains text"
  void contains(const char* column, const std::string& text) {
    if (characters(text) > kMaxPatternCharacters) {
      sql += std::string("instr(") + column + ", ?) > 0";
      params.push_back(text);
    } else {
      sql += std::string(column) + " LIKE ?";
      params.push_back("%" + text + "%");
    }
  }

  void like(const char* column, const std::string& text) {
    sql += " AND ";
    contains(column, text);
  }
};

// The text as one pattern over the nine columns as they are stored.
void addStoredColumns(Query& q, const std::string& text) {
  static constexpr const char* kColumns[] = {"first_name", "last_name", "nickname",       "phone",        "city",
                                             "community",  "kehillah",  "shadchan_notes", "private_notes"};
  q.sql += "(";
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    if (i) q.sql += " OR ";
    q.contains(kColumns[i], text);
  }
  q.sql += ")";
}

// The query over the folded copies: every word in the card's texts, or the phone digits in
// either phone. Folding maps each character on its own, so whatever the stored columns match
// the folded copies match too, except where a "_" would have to stand for a character that
// folding drops or doubles (a niqqud mark, "ß"): a query with "_" therefore also asks the
// stored columns, and so does one that folds to nothing at all.
void addQuery(Query& q, const std::string& text) {
  const std::vector<std::string> words = SearchWords(text);
  const std::string phone = QueryPhoneDigits(text);
  const bool storedToo = words.empty() || text.find('_') != std::string::npos;
  if (words.empty() && phone.empty()) {
    q.sql += " AND ";
    addStoredColumns(q, text);
    return;
  }
  q.sql += " AND (id IN (SELECT candidate_id FROM candidate_search WHERE ";
  if (!words.empty()) {
    q.sql += "(";
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i) q.sql += " AND ";
      q.contains("words", words[i]);
    }
    q.sql += ")";
  }
  if (!phone.empty()) {
    q.sql += words.empty() ? "" : " OR ";
    q.contains("phone_a", phone);
    q.sql += " OR ";
    q.contains("phone_b", phone);
  }
  q.sql += ")";
  if (storedToo) {
    q.sql += " OR ";
    addStoredColumns(q, text);
  }
  q.sql += ")";
}

// The list's own order as one text that sorts bytewise: last name, then first name, ASCII
// letters without case (SQLite's NOCASE); a shorter name before a longer one it begins.
// Card texts hold no NUL (the bridge refuses it), so NUL can end the last name.
std::string listKey(const SearchRow& r) {
  std::string key;
  key.reserve(r.LastName.size() + r.FirstName.size() + 1);
  const auto fold = [&](const std::string& text) {
    for (const char c : text) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  };
  fold(r.LastName);
  key += '\0';
  fold(r.FirstName);
  return key;
}

enum class Order { List, None };

Query buildSearch(const SearchFilter& f, const char* columns = kCardColumns, Order order = Order::List) {
  Query q{std::string("SELECT ") + columns + " FROM candidates WHERE 1=1", {}};
  if (const std::string text = TrimSpace(f.Query); !text.empty()) addQuery(q, text);
  if (!f.Gender.empty()) {
    q.sql += " AND gender = ?";
    q.params.push_back(f.Gender);
  }
  if (!f.Community.empty()) q.like("community", f.Community);
  if (!f.Kehillah.empty()) q.like("kehillah", f.Kehillah);
  if (!f.City.empty()) q.like("city", f.City);
  if (f.FrozenOnly) {
    q.sql += " AND status = 'frozen'";
  } else if (!f.Status.empty()) {
    q.sql += " AND status = ?";
    q.params.push_back(f.Status);
  }
  if (order == Order::List) q.sql += " ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, id";
  return q;
}

}  // namespace

std::vector<Candidate> Repo::Search(const SearchFilter& f) {
  if (SearchWords(f.Query).size() > kMaxSearchWords) throw Error("a search takes at most 32 words");
  if (!TrimSpace(f.Query).empty()) refreshSearchCopies();
  const Today today = TodayAt(clock_());
  const Query query = buildSearch(f);
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, query.sql);
    for (std::size_t i = 0; i < query.params.size(); ++i) q.bind(static_cast<int>(i + 1), query.params[i]);
    std::vector<Candidate> out;
    while (q.executeStep()) {
      Candidate c = scanCandidate(q);
      enrich(c, today);
      // The Hebrew age is computed, not stored, so the age bounds apply here.
      if (f.AgeMin > 0 && c.HebrewAge < f.AgeMin) continue;
      if (f.AgeMax > 0 && c.HebrewAge > f.AgeMax) continue;
      out.push_back(std::move(c));
    }
    return out;
  });
}

std::vector<SearchRow> Repo::SearchRows(const SearchFilter& f) {
  if (!TrimSpace(f.Query).empty()) refreshSearchCopies();
  const std::string sortBy = f.Page ? f.Page->SortBy : "";
  // The page's own cards get their ages when they are read whole; the rows need them only to
  // be chosen or sorted by age.
  const bool byAge = f.AgeMin > 0 || f.AgeMax > 0 || sortBy == "age";
  // Of the other columns only the one sorted by is read: a row is copied string by string.
  struct SortColumn {
    std::string_view page;  // the table's name of the column
    const char* stored;
    std::string SearchRow::* field;
  };
  static constexpr SortColumn kSortColumns[] = {{"gender", "gender", &SearchRow::Gender},
                                                {"city", "city", &SearchRow::City},
                                                {"edah", "community", &SearchRow::Community},
                                                {"kehillah", "kehillah", &SearchRow::Kehillah},
                                                {"phone", "phone", &SearchRow::Phone}};
  std::string columns = "id, first_name, last_name, status, birth_date";
  std::string SearchRow::* sortField = nullptr;
  for (const SortColumn& c : kSortColumns) {
    if (c.page != sortBy) continue;
    columns += std::string(", ") + c.stored;
    sortField = c.field;
  }
  AgeMemo ages(TodayAt(clock_()));
  // Sorted here: SQLite's sorter would carry every row through its own passes.
  const Query query = buildSearch(f, columns.c_str(), Order::None);
  return db_.With([&](SQLite::Database& db) {
    std::vector<SearchRow> out;
    out.reserve(static_cast<std::size_t>(db.execAndGet("SELECT count(*) FROM candidates").getInt64()));
    SQLite::Statement q(db, query.sql);
    for (std::size_t i = 0; i < query.params.size(); ++i) q.bind(static_cast<int>(i + 1), query.params[i]);
    while (q.executeStep()) {
      SearchRow r;
      r.ID = q.getColumn(0).getInt64();
      if (byAge) {
        const AgeMemo::Ages& age = ages.Of(q.getColumn(4).getString());
        if (f.AgeMin > 0 && age.HebrewAge < f.AgeMin) continue;
        if (f.AgeMax > 0 && age.HebrewAge > f.AgeMax) continue;
        r.HebrewAge = age.HebrewAge;
        r.Age = age.Age;
      }
      r.FirstName = q.getColumn(1).getString();
      r.LastName = q.getColumn(2).getString();
      r.Status = q.getColumn(3).getString();
      if (sortField) r.*sortField = q.getColumn(5).getString();
      out.push_back(std::move(r));
    }
    // Indices are sorted, not rows, on a key made once a row.
    std::vector<std::string> keys;
    keys.reserve(out.size());
    for (const SearchRow& r : out) keys.push_back(listKey(r));
    std::vector<std::uint32_t> order(out.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](std::uint32_t x, std::uint32_t y) {
      return keys[x] != keys[y] ? keys[x] < keys[y] : out[x].ID < out[y].ID;
    });
    std::vector<SearchRow> sorted;
    sorted.reserve(out.size());
    for (const std::uint32_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
  });
}

std::vector<Candidate> Repo::GetMany(const std::vector<std::int64_t>& ids) {
  const Today today = TodayAt(clock_());
  std::map<std::int64_t, Candidate> byID;
  db_.With([&](SQLite::Database& db) {
    // In slices, to stay under any build's limit of parameters.
    constexpr std::size_t kSlice = 500;
    for (std::size_t from = 0; from < ids.size(); from += kSlice) {
      const std::size_t n = std::min(kSlice, ids.size() - from);
      std::string sql = std::string("SELECT ") + kCardColumns + " FROM candidates WHERE id IN (";
      for (std::size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
      sql += ")";
      SQLite::Statement q(db, sql);
      for (std::size_t i = 0; i < n; ++i) q.bind(static_cast<int>(i + 1), ids[from + i]);
      while (q.executeStep()) {
        Candidate c = scanCandidate(q);
        enrich(c, today);
        byID.emplace(c.ID, std::move(c));
      }
    }
  });
  std::vector<Candidate> out;
  out.reserve(ids.size());
  for (const std::int64_t id : ids) {
    if (auto it = byID.find(id); it != byID.end()) out.push_back(std::move(it->second));
  }
  return out;
}

namespace {

// The active cards whose ids lie in [low, high], with the ages of `today`.
std::vector<MatchCard> readPool(store::Store& store, const Today& today, std::int64_t low, std::int64_t high,
                                std::size_t expected) {
  AgeMemo ages(today);
  return store.With([&](SQLite::Database& db) {
    constexpr const char* kPool =
        "SELECT id, first_name, last_name, gender, birth_date, city, community, kehillah, religiosity, style, "
        "education, height_cm, want_age_min, want_age_max, want_community, want_kehillah, status "
        // Most cards are active: one pass over the table beats a lookup per card.
        "FROM candidates NOT INDEXED WHERE status = 'active' AND id BETWEEN ? AND ?";
    // SQLite's own calls: the wrapper's column objects cost a fifth of the read here.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.getHandle(), kPool, -1, &raw, nullptr) != SQLITE_OK) {
      sqlite3_finalize(raw);
      throw SQLite::Exception(db.getHandle());
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    sqlite3_bind_int64(raw, 1, low);
    sqlite3_bind_int64(raw, 2, high);
    int column = 0;
    const auto text = [&](std::string& into) {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
      into.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
      ++column;
    };
    const auto number = [&](std::int64_t& into) { into = sqlite3_column_int64(raw, column++); };
    std::vector<MatchCard> out;
    out.reserve(expected);
    std::string birthDate;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
      MatchCard& c = out.emplace_back();
      column = 0;
      number(c.ID);
      text(c.FirstName);
      text(c.LastName);
      text(c.Gender);
      text(birthDate);
      const AgeMemo::Ages& age = ages.Of(birthDate);
      c.Age = age.Age;
      c.HebrewAge = age.HebrewAge;
      for (std::string* field : {&c.City, &c.Community, &c.Kehillah, &c.Religiosity, &c.Style, &c.Education}) {
        text(*field);
      }
      for (std::int64_t* v : {&c.HeightCM, &c.WantAgeMin, &c.WantAgeMax}) number(*v);
      for (std::string* field : {&c.WantCommunity, &c.WantKehillah, &c.Status}) text(*field);
    }
    if (step != SQLITE_DONE) throw SQLite::Exception(db.getHandle(), step);
    return out;
  });
}

// Below this span of ids one pass is quick enough; above it two halves are read at once.
constexpr std::int64_t kReadInHalvesFrom = 8000;

}  // namespace

MatchPool Repo::ListActiveForMatch() {
  const Today today = TodayAt(clock_());
  // The ends of the table, from its tree alone: counting the active cards would read them all.
  std::int64_t low = 0, high = -1;
  db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT ifnull(min(id), 0), ifnull(max(id), -1) FROM candidates");
    q.executeStep();
    low = q.getColumn(0).getInt64();
    high = q.getColumn(1).getInt64();
  });
  const std::int64_t span = high - low + 1;
  MatchPool pool;
  // A write scope's own connection is the only one that sees what it wrote.
  if (span < kReadInHalvesFrom || db_.InWriteScope()) {
    pool.push_back(readPool(db_, today, low, high, static_cast<std::size_t>(std::max<std::int64_t>(span, 0))));
    return pool;
  }
  // Reading and building the cards is most of a suggestion list: the upper half on another
  // connection and core. A commit in between can only add or drop a card, as if the read had
  // come a moment earlier or later. The halves stay apart: joining them moves every card.
  const std::int64_t middle = low + span / 2;
  const auto room = static_cast<std::size_t>(span / 2 + 1);
  auto upper = std::async(std::launch::async, [&] { return readPool(db_, today, middle, high, room); });
  pool.push_back(readPool(db_, today, low, middle - 1, room));
  pool.push_back(upper.get());
  return pool;
}

std::shared_ptr<const MatchPool> Repo::ActivePool() {
  // The mark is taken before the read: a commit during the read moves it past what is kept.
  const std::optional<store::ChangeMark> mark = db_.Changes();
  const hebdate::GregorianDate day = TodayAt(clock_()).Gregorian;
  if (mark) {
    std::lock_guard lock(poolMu_);
    if (pool_ && poolMark_ == *mark && poolDay_ == day) return pool_;
  }
  auto pool = std::make_shared<const MatchPool>(ListActiveForMatch());
  if (mark) {
    std::lock_guard lock(poolMu_);
    pool_ = pool;
    poolMark_ = *mark;
    poolDay_ = day;
  }
  return pool;
}

}  // namespace kelvarinth::candidate
