#include <SQLiteCpp/Statement.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "hebdate/hebdate.hpp"
#include "overview/local_time.hpp"
#include "overview/overview.hpp"

namespace kelvarinth::overview {
namespace {

constexpr int kMonths = 24;

struct Month {
  std::string key;  // YYYY-MM
  std::string lo, hi;
};

// The last 24 local calendar months, this one last, with their bounds as text.
std::vector<Month> lastMonths(TimePoint now) {
  const hebdate::GregorianDate today = LocalDate(now);
  std::vector<Month> out;
  for (int back = kMonths - 1; back >= 0; --back) {
    const int index = today.Year * 12 + (today.Month - 1) - back;
    const int year = index / 12, month = index % 12 + 1;
    const int nextYear = (index + 1) / 12, nextMonth = (index + 1) % 12 + 1;
    out.push_back({fmt::format("{:04}-{:02}", year, month), TextBound(LocalMidnight({year, month, 1})),
                   TextBound(LocalMidnight({nextYear, nextMonth, 1}))});
  }
  return out;
}

// "WITH b(k, lo, hi) AS (VALUES (?, ?, ?), …)" over the months, bound from the first placeholder.
std::string monthTable(std::size_t n) {
  std::string sql = "WITH b(k, lo, hi) AS (VALUES ";
  for (std::size_t i = 0; i < n; ++i) sql += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
  return sql + ") ";
}

void bindMonths(SQLite::Statement& q, const std::vector<Month>& months) {
  int i = 1;
  for (std::size_t k = 0; k < months.size(); ++k) {
    q.bind(i++, static_cast<std::int64_t>(k));
    q.bind(i++, months[k].lo);
    q.bind(i++, months[k].hi);
  }
}

// Started: a pair entering meetings from anything but meetings or a set wedding (reopening
// a wedding's meetings is no new start). Ended: a pair leaving meetings or a wedding.
std::vector<MonthCounts> perMonth(SQLite::Database& db, TimePoint now) {
  const std::vector<Month> months = lastMonths(now);
  std::vector<MonthCounts> out;
  for (const Month& m : months) out.push_back({m.key});
  SQLite::Statement events(db, monthTable(months.size()) +
                                   "SELECT b.k, "
                                   "sum(e.to_status = 'in_meetings' AND e.from_status NOT IN ('in_meetings', 'interested')), "
                                   "sum(e.to_status = 'interested'), "
                                   "sum(e.from_status IN ('in_meetings', 'interested') AND "
                                   "e.to_status IN ('dropped', 'closed', 'rejected', 'deleted')) "
                                   "FROM b JOIN pair_events e ON e.at >= b.lo AND e.at < b.hi GROUP BY b.k");
  bindMonths(events, months);
  while (events.executeStep()) {
    MonthCounts& c = out.at(static_cast<std::size_t>(events.getColumn(0).getInt64()));
    c.Started = events.getColumn(1).getInt64();
    c.Weddings = events.getColumn(2).getInt64();
    c.Ended = events.getColumn(3).getInt64();
  }
  SQLite::Statement meetings(db, monthTable(months.size()) +
                                     "SELECT b.k, count(*) FROM b JOIN meetings m "
                                     "ON m.start_at >= b.lo AND m.start_at < b.hi GROUP BY b.k");
  bindMonths(meetings, months);
  while (meetings.executeStep()) {
    out.at(static_cast<std::size_t>(meetings.getColumn(0).getInt64())).Meetings = meetings.getColumn(1).getInt64();
  }
  return out;
}

std::map<std::string, std::int64_t> byStatus(SQLite::Database& db) {
  std::map<std::string, std::int64_t> out;
  SQLite::Statement q(db, "SELECT status, count(*) FROM candidates GROUP BY status");
  while (q.executeStep()) out[q.getColumn(0).getString()] = q.getColumn(1).getInt64();
  return out;
}

struct Range {
  int from, to;  // to < 0: no upper bound
};
constexpr std::array<Range, 9> kAgeGroups{{{0, 19}, {20, 22}, {23, 25}, {26, 28}, {29, 31}, {32, 35}, {36, 40}, {41, 50}, {51, -1}}};

std::string groupCase() {
  std::string sql = "CASE";
  for (std::size_t i = 0; i < kAgeGroups.size(); ++i) {
    if (kAgeGroups[i].to < 0) {
      sql += fmt::format(" ELSE {}", i);
    } else {
      sql += fmt::format(" WHEN age <= {} THEN {}", kAgeGroups[i].to, i);
    }
  }
  return sql + " END";
}

// Most cards are active, so the table is read in one pass rather than through the status index.
// The age the card shows first: Hebrew years from the stored Hebrew birth date (the months
// ranked from Tishrei), or Gregorian years for a card saved without one. Cards without a
// readable birth date have no age and stay out.
std::vector<AgeGroup> ageGroups(SQLite::Database& db, TimePoint now) {
  const hebdate::GregorianDate g = LocalDate(now);
  const hebdate::HebrewDate h = hebdate::GregorianToJewish(g.Year, g.Month, g.Day);
  const auto rank = [](const std::string& m) { return "(CASE WHEN " + m + " >= 7 THEN " + m + " - 7 ELSE " + m + " + 7 END)"; };
  const std::string age =
      "CASE WHEN birth_hy > 0 THEN ?1 - birth_hy - (CASE WHEN ?2 < " + rank("birth_hm") + " OR (?2 = " +
      rank("birth_hm") +
      " AND ?3 < birth_hd) THEN 1 ELSE 0 END) "
      "ELSE (?4 - (CAST(substr(birth_date, 1, 4) AS INTEGER) * 10000 + CAST(substr(birth_date, 6, 2) AS INTEGER) * 100 "
      "+ CAST(substr(birth_date, 9, 2) AS INTEGER))) / 10000 END";
  SQLite::Statement q(db, "SELECT " + groupCase() + " AS g, sum(gender = 'male'), sum(gender = 'female') FROM ("
                          "SELECT lower(trim(gender)) AS gender, " + age + " AS age FROM candidates NOT INDEXED "
                          "WHERE status = 'active' AND birth_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*') "
                          "WHERE age >= 0 GROUP BY g");
  q.bind(1, h.Year);
  q.bind(2, h.Month >= 7 ? h.Month - 7 : h.Month + 7);
  q.bind(3, h.Day);
  q.bind(4, g.Year * 10000 + g.Month * 100 + g.Day);
  std::vector<AgeGroup> out;
  for (const Range& r : kAgeGroups) out.push_back({r.from, r.to < 0 ? std::nullopt : std::optional<int>(r.to)});
  while (q.executeStep()) {
    AgeGroup& a = out.at(static_cast<std::size_t>(q.getColumn(0).getInt64()));
    a.Male = q.getColumn(1).getInt64();
    a.Female = q.getColumn(2).getInt64();
  }
  return out;
}

// From a pair's first meeting to the first time its wedding was set; a wedding set before
// any meeting (entered afterwards) says nothing about the time it took and stays out.
std::optional<double> avgDaysToWedding(SQLite::Database& db) {
  // The first meeting is looked up for the wedded pairs only, not grouped for every pair.
  SQLite::Statement q(db,
                      "SELECT avg(julianday(w.at) - julianday(w.first)) FROM "
                      "(SELECT e.pair_id, min(e.at) AS at, (SELECT min(m.start_at) FROM meetings m "
                      "WHERE m.match_pair_id = e.pair_id AND m.start_at != '') AS first "
                      "FROM pair_events e WHERE e.to_status = 'interested' GROUP BY e.pair_id) w "
                      "WHERE julianday(w.first) <= julianday(w.at)");
  if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
  return std::round(q.getColumn(0).getDouble() * 10) / 10;
}

}  // namespace

DashboardView Dashboard(store::Store& store, TimePoint now) {
  return store.With([&](SQLite::Database& db) {
    DashboardView v;
    v.ByStatus = byStatus(db);
    v.PerMonth = perMonth(db, now);
    v.AgeGroups = ageGroups(db, now);
    v.AvgDaysToWedding = avgDaysToWedding(db);
    return v;
  });
}

}  // namespace kelvarinth::overview
