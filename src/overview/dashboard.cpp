#include <SQLiteCpp/Statement.h>

#include <array>
#include <cmath>
#include <string_view>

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

std::size_t groupOf(std::int64_t age) {
  for (std::size_t i = 0; i < kAgeGroups.size(); ++i) {
    if (kAgeGroups[i].to < 0 || age <= kAgeGroups[i].to) return i;
  }
  return kAgeGroups.size() - 1;
}

// Hebrew months ranked from Tishrei (7) as the year runs.
int monthRank(std::int64_t month) { return static_cast<int>(month >= 7 ? month - 7 : month + 7); }

// "YYYY-MM-DD…" with digits where the digits go: a date the age can be read from.
bool readableDate(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Spaces trimmed, ASCII letters lowered: how the gender is compared.
std::string foldedGender(std::string_view g) {
  while (!g.empty() && g.front() == ' ') g.remove_prefix(1);
  while (!g.empty() && g.back() == ' ') g.remove_suffix(1);
  std::string out(g);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  return out;
}

// The age the card shows first: Hebrew years from the stored Hebrew birth date (the months
// ranked from Tishrei), or Gregorian years for a card saved without one. Cards without a
// readable birth date have no age and stay out. Worked out here rather than in SQL, where
// the same arithmetic over every active card costs several times as much; most cards are
// active, so the table is read in one pass rather than through the status index.
std::vector<AgeGroup> ageGroups(SQLite::Database& db, TimePoint now) {
  const hebdate::GregorianDate g = LocalDate(now);
  const hebdate::HebrewDate h = hebdate::GregorianToJewish(g.Year, g.Month, g.Day);
  const int todayRank = monthRank(h.Month);
  const std::int64_t todayNumber = std::int64_t{g.Year} * 10000 + g.Month * 100 + g.Day;
  std::vector<AgeGroup> out;
  for (const Range& r : kAgeGroups) out.push_back({r.from, r.to < 0 ? std::nullopt : std::optional<int>(r.to)});
  SQLite::Statement q(db, "SELECT gender, birth_hy, birth_hm, birth_hd, birth_date FROM candidates NOT INDEXED "
                          "WHERE status = 'active'");
  const auto digits = [](std::string_view s, std::size_t at, std::size_t n) {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  while (q.executeStep()) {
    const std::string birth = q.getColumn(4).getString();
    if (!readableDate(birth)) continue;
    const std::int64_t hy = q.getColumn(1).getInt64(), hm = q.getColumn(2).getInt64(), hd = q.getColumn(3).getInt64();
    std::int64_t age = 0;
    if (hy > 0) {
      const bool before = todayRank < monthRank(hm) || (todayRank == monthRank(hm) && h.Day < hd);
      age = h.Year - hy - (before ? 1 : 0);
    } else {
      age = (todayNumber - (digits(birth, 0, 4) * 10000 + digits(birth, 5, 2) * 100 + digits(birth, 8, 2))) / 10000;
    }
    if (age < 0) continue;
    const std::string gender = foldedGender(q.getColumn(0).getString());
    AgeGroup& a = out[groupOf(age)];
    if (gender == "male") ++a.Male;
    if (gender == "female") ++a.Female;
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
