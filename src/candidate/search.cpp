#include <SQLiteCpp/Statement.h>

#include "candidate/columns.hpp"
#include "candidate/dates.hpp"
#include "candidate/repo.hpp"
#include "candidate/trim.hpp"

namespace kelvarinth::candidate {

namespace {

// The statement and its parameters, built in one order so that placeholders and values
// cannot drift apart. Outside text only ever travels as a parameter.
struct Query {
  std::string sql;
  std::vector<std::string> params;

  void like(const char* column, const std::string& text) {
    sql += std::string(" AND ") + column + " LIKE ?";
    params.push_back("%" + text + "%");
  }
};

Query buildSearch(const SearchFilter& f) {
  Query q{std::string("SELECT ") + kCardColumns + " FROM candidates WHERE 1=1", {}};
  if (const std::string text = TrimSpace(f.Query); !text.empty()) {
    static constexpr const char* kColumns[] = {"first_name", "last_name", "nickname",       "phone",        "city",
                                               "community",  "kehillah",  "shadchan_notes", "private_notes"};
    const std::string pattern = "%" + text + "%";
    q.sql += " AND (";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      q.sql += std::string(i ? " OR " : "") + kColumns[i] + " LIKE ?";
      q.params.push_back(pattern);
    }
    q.sql += ")";
  }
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
  q.sql += " ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE";
  return q;
}

}  // namespace

std::vector<Candidate> Repo::Search(const SearchFilter& f) {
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

std::vector<Candidate> Repo::ListActiveForMatch() {
  const Today today = TodayAt(clock_());
  return db_.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string("SELECT ") + kCardColumns + " FROM candidates WHERE status = 'active'");
    std::vector<Candidate> out;
    while (q.executeStep()) {
      Candidate c = scanCandidate(q);
      enrich(c, today);
      out.push_back(std::move(c));
    }
    return out;
  });
}

}  // namespace kelvarinth::candidate
