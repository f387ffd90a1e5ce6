/*
 * Gathers the data of the day's overview: coming meetings, pairs that have gone quiet, cards never
 * in meetings, new cards from the site and the week's birthdays. The inner functions take an open
 * database, so Today can run them all inside one store.With call with the same point in time. Rows
 * are read by column position, so each SELECT list and the function that scans it must change
 * together. Lists cut to a limit also report a total through an out-parameter.
 */
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "candidate/candidate.hpp"
#include "error/error.hpp"
#include "hebdate/hebdate.hpp"
#include "overview/local_time.hpp"
#include "overview/overview.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::overview {
namespace {

// Both constants count today: they give the number of calendar days covered, not an offset to the
// last one.
constexpr int kMeetingDays = 8;   // today and the next 7 days
constexpr int kBirthdayDays = 7;  // today and the next 6 days

// FullName takes a whole card, so one is built from just the id and the two names. The other
// fields keep their defaults, which means FullName must not come to depend on them here.
std::string nameOf(std::int64_t id, std::string first, std::string last) {
  candidate::Candidate c;
  c.ID = id;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  return candidate::FullName(c);
}

// The two names of a pair come from these joins, columns "a.first_name, a.last_name,
// b.first_name, b.last_name".
constexpr const char* kPairNames =
    " JOIN candidates a ON a.id = p.candidate_a_id JOIN candidates b ON b.id = p.candidate_b_id";

// scanMeeting reads these columns by number, 0 to 14. The text ends in the middle of the joins:
// kPairNames has to follow, since it defines the aliases a and b used here. The last two columns
// are Unix seconds, and strftime yields NULL for a text it can't read as a time.
constexpr const char* kMeetingColumns =
    "SELECT m.id, m.match_pair_id, p.candidate_a_id, p.candidate_b_id, a.first_name, a.last_name, b.first_name, "
    "b.last_name, m.title, m.body, m.start_at, m.end_at, m.color, CAST(strftime('%s', m.start_at) AS INTEGER), "
    "CAST(strftime('%s', m.end_at) AS INTEGER) FROM meetings m JOIN match_pairs p ON p.id = m.match_pair_id";

// Reading a NULL column as an integer would give 0, which as Unix seconds is a real moment in
// 1970. The empty optional keeps an unreadable time apart from that.
std::optional<std::int64_t> optionalInt(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getInt64();
}

// The statement must already stand on a row of kMeetingColumns; stepping is left to the caller.
UpcomingMeeting scanMeeting(SQLite::Statement& q) {
  UpcomingMeeting m;
  m.ID = q.getColumn(0).getInt64();
  m.PairID = q.getColumn(1).getInt64();
  m.CandidateAID = q.getColumn(2).getInt64();
  m.CandidateBID = q.getColumn(3).getInt64();
  m.NameA = nameOf(m.CandidateAID, q.getColumn(4).getString(), q.getColumn(5).getString());
  m.NameB = nameOf(m.CandidateBID, q.getColumn(6).getString(), q.getColumn(7).getString());
  m.Title = q.getColumn(8).getString();
  m.Body = q.getColumn(9).getString();
  m.StartAt = q.getColumn(10).getString();
  m.EndAt = q.getColumn(11).getString();
  m.Color = q.getColumn(12).getString();
  m.StartUnix = optionalInt(q.getColumn(13));
  m.EndUnix = optionalInt(q.getColumn(14));
  return m;
}

// The range is half-open: a meeting that starts exactly at `to` is left out, so adjoining ranges
// never list it twice. Times are compared as text, which is why the bounds go through TextBound.
// Meetings of deleted pairs are hidden, and the id settles the order of equal start times.
std::vector<UpcomingMeeting> meetingsBetween(SQLite::Database& db, TimePoint from, TimePoint to, std::size_t limit) {
  SQLite::Statement q(db, std::string(kMeetingColumns) + kPairNames +
                              " WHERE m.start_at >= ? AND m.start_at < ? AND p.status != 'deleted' "
                              "ORDER BY m.start_at, m.id LIMIT ?");
  q.bind(1, TextBound(from));
  q.bind(2, TextBound(to));
  q.bind(3, static_cast<std::int64_t>(limit));
  std::vector<UpcomingMeeting> out;
  while (q.executeStep()) out.push_back(scanMeeting(q));
  return out;
}

std::vector<UpcomingMeeting> upcomingMeetings(SQLite::Database& db, TimePoint now) {
  const hebdate::GregorianDate today = LocalDate(now);
  // For 1 June the range runs from midnight on 1 June up to, but not including, midnight on 9
  // June. The end is worked out from the calendar date and not as 8 times 24 hours, so a clock
  // change in between does not shift it. Meetings from earlier today stay in the list.
  return meetingsBetween(db, LocalMidnight(today), LocalMidnight(AddDays(today, kMeetingDays)), 500);
}

// Pairs in meetings whose row has not changed since the cut-off and which have no meeting
// from then on (a planned one included) and no meeting edited since. The names are joined
// to the listed rows only, not to every pair counted.
std::vector<WaitingPair> waitingPairs(SQLite::Database& db, int days, std::size_t limit, TimePoint now,
                                      std::int64_t& total) {
  // With days = 14 and now = 2025-06-15T00:00:00Z the cut-off is 2025-06-01T00:00:00Z. This form
  // has a fixed width, so comparing the texts compares the times.
  const std::string cutoff = store::TimestampUTC(now - std::chrono::days(days));
  // The innermost query takes the latest of three times as `last`. SQLite's max of several
  // arguments is NULL if one of them is, hence the coalesce to '', which sorts before every time:
  // a pair without meetings falls back to its own updated_at. The WHERE test drops recently
  // changed pairs before grouping, and HAVING tests the combined time. The window count is taken
  // before LIMIT, so each row carries the full total. The outer ORDER BY is needed because a join
  // need not keep the inner order.
  SQLite::Statement q(
      db, std::string("SELECT w.id, w.candidate_a_id, w.candidate_b_id, a.first_name, a.last_name, b.first_name, "
                      "b.last_name, w.last, w.total, CAST(julianday(?3) - julianday(w.last) AS INTEGER) FROM ("
                      "SELECT *, count(*) OVER () AS total FROM ("
                      "SELECT p.id, p.candidate_a_id, p.candidate_b_id, "
                      "max(p.updated_at, coalesce(max(m.start_at), ''), coalesce(max(m.updated_at), '')) AS last "
                      "FROM match_pairs p LEFT JOIN meetings m ON m.match_pair_id = p.id "
                      "WHERE p.status = 'in_meetings' AND p.updated_at < ?1 GROUP BY p.id HAVING last < ?1) "
                      "ORDER BY last, id LIMIT ?2) w "
                      "JOIN candidates a ON a.id = w.candidate_a_id JOIN candidates b ON b.id = w.candidate_b_id "
                      "ORDER BY w.last, w.id"));
  q.bind(1, cutoff);
  q.bind(2, static_cast<std::int64_t>(limit));
  q.bind(3, store::TimestampUTC(now));
  std::vector<WaitingPair> out;
  // The total arrives only as a column of the rows, so an empty result must set it to zero here.
  total = 0;
  while (q.executeStep()) {
    WaitingPair w;
    w.PairID = q.getColumn(0).getInt64();
    w.CandidateAID = q.getColumn(1).getInt64();
    w.CandidateBID = q.getColumn(2).getInt64();
    w.NameA = nameOf(w.CandidateAID, q.getColumn(3).getString(), q.getColumn(4).getString());
    w.NameB = nameOf(w.CandidateBID, q.getColumn(5).getString(), q.getColumn(6).getString());
    w.LastActivity = q.getColumn(7).getString();
    total = q.getColumn(8).getInt64();
    // Days are whole elapsed days, the cast dropping the fraction: 20.9 becomes 20. A time that
    // julianday can't read gives NULL and counts as 0.
    w.Days = q.getColumn(9).isNull() ? 0 : std::max<std::int64_t>(0, q.getColumn(9).getInt64());
    out.push_back(std::move(w));
  }
  return out;
}

// Steps a statement built from kCardColumns to its end. The caller must have bound all of its
// parameters first.
std::vector<CardLine> cardLines(SQLite::Statement& q) {
  std::vector<CardLine> out;
  while (q.executeStep()) {
    CardLine c;
    c.ID = q.getColumn(0).getInt64();
    c.Name = nameOf(c.ID, q.getColumn(1).getString(), q.getColumn(2).getString());
    c.Gender = q.getColumn(3).getString();
    c.CreatedAt = q.getColumn(4).getString();
    // A creation time that can't be read gives NULL, and one later than `now` can give a negative
    // number; both are shown as 0 days.
    c.WaitingDays = q.getColumn(5).isNull() ? 0 : std::max<std::int64_t>(0, q.getColumn(5).getInt64());
    out.push_back(std::move(c));
  }
  return out;
}

// A list of cards is counted apart from its first rows: counting through an index reads no
// card, where a count beside each row would read every card that matches.
std::int64_t countOf(SQLite::Database& db, const std::string& where, const std::optional<std::string>& first = {}) {
  // The condition must use the alias c and no parameter other than ?1, the only one bound here. A
  // count without GROUP BY returns one row even when nothing matches, so the result of the step
  // needs no test.
  SQLite::Statement q(db, "SELECT count(*) FROM candidates c " + where);
  if (first) q.bind(1, *first);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

// Parameter numbers are shared by the pieces joined to this text: ?1 belongs to the caller's
// condition, ?2 is the current time and ?3 the limit. A condition without ?1 leaves the other two
// numbers as they are.
constexpr const char* kCardColumns =
    "SELECT c.id, c.first_name, c.last_name, c.gender, c.created_at, "
    "CAST(julianday(?2) - julianday(c.created_at) AS INTEGER) FROM candidates c ";

// Active cards that have never been in meetings with anyone: no pair of theirs ever entered
// meetings (a rejected suggestion is no pair).
std::vector<CardLine> neverPaired(SQLite::Database& db, std::size_t limit, TimePoint now, std::int64_t& total) {
  // The test goes by the recorded events and not by the pair's present status, so a pair that was
  // in meetings and later rejected still counts. Both sides of the pair are collected; duplicates
  // do no harm inside NOT IN. A NULL id among them would do harm: NOT IN could then be true for no
  // card.
  const std::string where =
      "WHERE c.status = 'active' AND c.id NOT IN ("
      "SELECT p.candidate_a_id FROM match_pairs p JOIN pair_events e ON e.pair_id = p.id "
      "WHERE e.to_status = 'in_meetings' UNION ALL "
      "SELECT p.candidate_b_id FROM match_pairs p JOIN pair_events e ON e.pair_id = p.id "
      "WHERE e.to_status = 'in_meetings') ";
  total = countOf(db, where);
  SQLite::Statement q(db, std::string(kCardColumns) + where + "ORDER BY c.created_at, c.id LIMIT ?3");
  q.bind(2, store::TimestampUTC(now));
  q.bind(3, static_cast<std::int64_t>(limit));
  return cardLines(q);
}

std::vector<CardLine> newFromSite(SQLite::Database& db, const std::string& seenThrough, std::size_t limit,
                                  TimePoint now, std::int64_t& total) {
  // The comparison is strict, so a card created exactly at the mark counts as already seen. The
  // same text serves the count and the list, which keeps the total in step with the rows. Each
  // statement needs its own binding of ?1.
  const std::string where = "WHERE c.sync_status = 'from_web' AND c.created_at > ?1 ";
  total = countOf(db, where, seenThrough);
  SQLite::Statement q(db, std::string(kCardColumns) + where + "ORDER BY c.created_at DESC, c.id DESC LIMIT ?3");
  q.bind(1, seenThrough);
  q.bind(2, store::TimestampUTC(now));
  q.bind(3, static_cast<std::int64_t>(limit));
  return cardLines(q);
}

// Which stored Hebrew birth months can have a birthday in a Hebrew month: the month itself,
// and for an Adar the other Adars (which one a birth in Adar keeps depends on its year, so
// the exact test is left to HebrewBirthdayIn).
void addSourceMonths(int month, std::set<int>& months) {
  months.insert(month);
  // Months 12 and 13 each bring in both, so a week in month 13 also fetches births stored under
  // 12. The set absorbs the repeats.
  if (month >= 12) months.insert({12, 13});
}

std::string hebrewDayLabel(int year, int month, int day) {
  return hebdate::NumberToHebrewLetters(day) + " ב" + hebdate::MonthNameHe(year, month);
}

// Works in two stages: the query fetches every card that might have a birthday this week, then the
// exact day is computed for each card and compared with the week.
std::vector<Birthday> birthdays(SQLite::Database& db, TimePoint now) {
  const hebdate::GregorianDate today = LocalDate(now);
  // Fixed dates number the days one after another, so the week is a plain integer range, both ends
  // included: a first day of 1000 gives a last day of 1006.
  const std::int64_t first = hebdate::FixedFromGregorian(today.Year, today.Month, today.Day);
  const std::int64_t last = first + kBirthdayDays - 1;
  // The index narrows the cards to the birth months of the week; a 30th day that a month
  // lacks moves to the 1st of the next one, so the 30th of every month comes along too.
  std::set<int> months, years;
  for (std::int64_t d = first; d <= last; ++d) {
    const hebdate::HebrewDate h = hebdate::JewishFromFixed(d);
    addSourceMonths(h.Month, months);
    // A week that crosses the Hebrew new year holds two years. Each card is then tried against
    // both, as its birthday may fall on either side.
    years.insert(h.Year);
  }
  std::string in;
  // The list is never empty, since the loop above runs over seven days, so IN () can't arise. It
  // is built from integers alone, so joining it into the SQL brings in no outside text.
  for (int m : months) in += (in.empty() ? "" : ",") + std::to_string(m);
  SQLite::Statement q(db, "SELECT id, first_name, last_name, birth_hy, birth_hm, birth_hd FROM candidates "
                          "WHERE status = 'active' AND birth_hy > 0 AND birth_hd > 0 AND (birth_hm IN (" +
                              in + ") OR birth_hd = 30)");
  std::vector<Birthday> out;
  std::vector<std::int64_t> fixedOf;
  while (q.executeStep()) {
    const hebdate::HebrewDate birth{q.getColumn(3).getInt(), q.getColumn(4).getInt(), q.getColumn(5).getInt()};
    for (int year : years) {
      // A birthday needs at least one full Hebrew year since birth, so the ages listed start at 1.
      // Birth in 5760 and the year 5785 give 25.
      if (birth.Year >= year) continue;
      const std::int64_t day = hebdate::HebrewBirthdayIn(birth, year);
      // This is the exact test; many of the cards fetched by month or by a 30th day fall outside
      // the week and end here.
      if (day < first || day > last) continue;
      // The shown date is converted back from the computed day and not copied from the birth date,
      // because the two differ when a missing 30th moves to the 1st of the next month.
      const hebdate::HebrewDate h = hebdate::JewishFromFixed(day);
      const hebdate::GregorianDate g = hebdate::GregorianFromFixed(day);
      Birthday b;
      b.ID = q.getColumn(0).getInt64();
      b.Name = nameOf(b.ID, q.getColumn(1).getString(), q.getColumn(2).getString());
      b.Date = fmt::format("{:04}-{:02}-{:02}", g.Year, g.Month, g.Day);
      b.HebrewMonth = h.Month;
      b.HebrewDay = h.Day;
      b.HebrewLabel = hebrewDayLabel(h.Year, h.Month, h.Day);
      b.Age = year - birth.Year;
      out.push_back(std::move(b));
    }
  }
  // Dates are zero-padded with the year first, so text order is calendar order. Names order the
  // birthdays of one day.
  std::ranges::sort(out, [](const Birthday& x, const Birthday& y) {
    return x.Date != y.Date ? x.Date < y.Date : x.Name < y.Name;
  });
  return out;
}

}  // namespace

std::vector<UpcomingMeeting> MeetingsBetween(store::Store& store, TimePoint from, TimePoint to, std::size_t limit) {
  return store.With([&](SQLite::Database& db) { return meetingsBetween(db, from, to, limit); });
}

// Unlike the range query this one does not filter on the pair's status, so a meeting of a deleted
// pair is still returned. NotFound leaves through store.With when no row matches.
UpcomingMeeting MeetingWithNames(store::Store& store, std::int64_t meetingID) {
  return store.With([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string(kMeetingColumns) + kPairNames + " WHERE m.id = ?");
    q.bind(1, meetingID);
    if (!q.executeStep()) throw NotFound();
    return scanMeeting(q);
  });
}

// Each list function writes its total straight into the view's field. The mark SiteSeenThrough is
// only read here; moving it forward is up to the caller.
TodayView Today(store::Store& store, const TodayOptions& options, TimePoint now) {
  return store.With([&](SQLite::Database& db) {
    TodayView v;
    v.Meetings = upcomingMeetings(db, now);
    v.Waiting = waitingPairs(db, options.WaitingDays, options.ListLimit, now, v.WaitingTotal);
    v.NeverPaired = neverPaired(db, options.NeverPairedLimit, now, v.NeverPairedTotal);
    v.NewFromSite = newFromSite(db, options.SiteSeenThrough, options.ListLimit, now, v.NewFromSiteTotal);
    v.Birthdays = birthdays(db, now);
    return v;
  });
}

}  // namespace kelvarinth::overview
