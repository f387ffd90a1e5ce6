// Timing program for the Today view and the dashboard.
//   overview_bench CONFIG_HOME [CARDS PAIRS RUNS]
// fills CONFIG_HOME/kelvarinth/kelvarinth.db with CARDS cards (default 50,000), PAIRS pairs
// (20,000) with their history and two meetings a pair on average spread over three years, then
// prints the best and the median seconds of Today and Dashboard through App, JSON included.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "hebdate/hebdate.hpp"
#include "quiet_shell.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace {

using namespace kelvarinth;
using Steady = std::chrono::steady_clock;
using std::chrono::system_clock;

// generate() picks from these three lists with the literal divisors 5, 6 and 3, which must change
// along with the list lengths.
const char* const kCommunities[] = {"אשכנזי", "ספרדי", "תימני", "מרוקאי", "עיראקי"};
const char* const kTowns[] = {"ירושלים", "בני ברק", "בית שמש", "אלעד", "צפת", "חיפה"};
const char* const kReligiosity[] = {"חרדי", "דתי לאומי", "מסורתי"};

std::string stamp(system_clock::time_point t) { return store::TimestampUTC(t); }

// Fills the database in one transaction. Cards go in first because the pairs refer to them by id,
// counting from 1 as in a new table; CARDS must be at least 2 for pairs to be drawn.
void generate(const std::filesystem::path& file, int cards, int pairs) {
  auto db = store::Store::Open(file);
  std::mt19937 rng(20261216);
  const auto now = system_clock::now();
  // Gives a moment lo to hi whole days back plus up to 23:59 more, so daysAgo(1, 1000) is at least
  // a full day old.
  const auto daysAgo = [&](int lo, int hi) {
    return now - std::chrono::hours(24) * std::uniform_int_distribution<int>(lo, hi)(rng) -
           std::chrono::minutes(std::uniform_int_distribution<int>(0, 1439)(rng));
  };
  // Birth dates count back from this fixed day, while the other times count back from the real
  // clock.
  const std::int64_t today = hebdate::FixedFromGregorian(2026, 12, 16);
  db->Transaction([&](SQLite::Database& d) {
    SQLite::Statement ins(d, "INSERT INTO candidates (first_name, last_name, gender, birth_date, birth_hy, birth_hm, "
                             "birth_hd, city, community, religiosity, height_cm, status, sync_status, created_at, "
                             "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < cards; ++i) {
      // Ages run from 18 to 45 years of 365 days, that is 6570 to 16425 days back. Converting this
      // one day number to both calendars keeps the two birth dates in agreement.
      const std::int64_t born = today - std::uniform_int_distribution<int>(18 * 365, 45 * 365)(rng);
      const auto g = hebdate::GregorianFromFixed(born);
      const auto h = hebdate::JewishFromFixed(born);
      const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
      // The limits are cumulative: 70% active, 15% in_meetings, then 5% each engaged, frozen and
      // married. A roll of 87 gives engaged.
      const char* status = roll < 70 ? "active" : roll < 85 ? "in_meetings" : roll < 90 ? "engaged" : roll < 95 ? "frozen" : "married";
      const std::string created = stamp(daysAgo(0, 1100));
      // k numbers the placeholders from 1, so the binds must stay in the order of the column list.
      int k = 1;
      ins.reset();
      ins.bind(k++, fmt::format("שם{}", i));
      ins.bind(k++, "משפחה");
      ins.bind(k++, i % 2 == 0 ? "male" : "female");
      ins.bind(k++, fmt::format("{:04}-{:02}-{:02}", g.Year, g.Month, g.Day));
      ins.bind(k++, h.Year);
      ins.bind(k++, h.Month);
      ins.bind(k++, h.Day);
      // Since gender follows i % 2, each town holds one gender only: i = 0, 6, 12 share the first
      // town and are all male.
      ins.bind(k++, kTowns[i % 6]);
      ins.bind(k++, kCommunities[i % 5]);
      ins.bind(k++, kReligiosity[i % 3]);
      ins.bind(k++, 150 + i % 40);
      ins.bind(k++, status);
      ins.bind(k++, i % 3 == 0 ? "from_web" : "local_only");
      ins.bind(k++, created);
      ins.bind(k++, created);
      ins.exec();
    }
    SQLite::Statement pair(d, "INSERT OR IGNORE INTO match_pairs (candidate_a_id, candidate_b_id, low_id, high_id, "
                              "status, score, created_at, updated_at) VALUES (?, ?, ?, ?, 'in_meetings', 70, ?, ?)");
    SQLite::Statement move(d, "UPDATE match_pairs SET status = ?, updated_at = ? WHERE id = ?");
    SQLite::Statement meeting(d, "INSERT INTO meetings (match_pair_id, title, start_at, end_at, created_at, updated_at) "
                                 "VALUES (?, 'פגישה', ?, ?, ?, ?)");
    const char* const ends[] = {"in_meetings", "interested", "dropped", "rejected", "deleted"};
    for (int i = 0; i < pairs; ++i) {
      // Card i has id i + 1 and even i is male, so a is an odd, male id and b an even, female one.
      // With 10 cards a is one of 1, 3, 5, 7, 9 and b one of 2, 4, 6, 8, 10; a card is never
      // paired with itself.
      const std::int64_t a = 2 * std::uniform_int_distribution<int>(0, cards / 2 - 1)(rng) + 1;
      const std::int64_t b = 2 * std::uniform_int_distribution<int>(0, cards / 2 - 1)(rng) + 2;
      const auto started = daysAgo(1, 1000);
      pair.reset();
      pair.bind(1, a);
      pair.bind(2, b);
      pair.bind(3, std::min(a, b));
      pair.bind(4, std::max(a, b));
      pair.bind(5, stamp(started));
      pair.bind(6, stamp(started));
      // A pair the insert ignored changes no row and is skipped, so fewer than PAIRS may result.
      if (pair.exec() == 0) continue;
      // Read before the meetings are inserted, because their inserts change the last row id.
      const std::int64_t id = d.getLastInsertRowid();
      auto when = started;
      // Zero to four meetings, two on average, each 1 to 20 days after the one before. Those of a
      // recently started pair can fall in the future.
      for (int m = std::uniform_int_distribution<int>(0, 4)(rng); m > 0; --m) {
        when += std::chrono::hours(24 * std::uniform_int_distribution<int>(1, 20)(rng));
        // Keeps the date and time to the second and appends a fixed fraction. The same text serves
        // as start and end.
        const std::string t = fmt::format("{}.000Z", stamp(when).substr(0, 19));
        meeting.reset();
        meeting.bind(1, id);
        meeting.bind(2, t);
        meeting.bind(3, t);
        meeting.bind(4, stamp(started));
        meeting.bind(5, stamp(started));
        meeting.exec();
      }
      // One pair in five on average keeps in_meetings. The others get their status by an update
      // dated a day after the last meeting, or after the start if there was none.
      const char* end = ends[std::uniform_int_distribution<int>(0, 4)(rng)];
      if (std::string(end) != "in_meetings") {
        move.reset();
        move.bind(1, end);
        move.bind(2, stamp(when + std::chrono::hours(24)));
        move.bind(3, id);
        move.exec();
      }
    }
  });
}

// Returns the best and the median seconds. runs must be at least 1, because the front of an empty
// list is undefined.
template <class F>
std::pair<double, double> time(int runs, F&& fn) {
  std::vector<double> s;
  for (int i = 0; i < runs; ++i) {
    const auto start = Steady::now();
    fn();
    s.push_back(std::chrono::duration<double>(Steady::now() - start).count());
  }
  std::ranges::sort(s);
  return {s.front(), s[s.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: overview_bench CONFIG_HOME [CARDS PAIRS RUNS]\n");
    return 2;
  }
  const std::string home = argv[1];
  const int cards = argc > 2 ? std::atoi(argv[2]) : 50000;
  const int pairs = argc > 3 ? std::atoi(argv[3]) : 20000;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 10;
  const std::filesystem::path file = std::filesystem::path(home) / "kelvarinth" / "kelvarinth.db";
  // An existing database is used as it is, and CARDS and PAIRS then have no effect; delete the
  // file to get another size.
  if (!std::filesystem::exists(file)) {
    std::filesystem::create_directories(file.parent_path());
    generate(file, cards, pairs);
  }
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  bench::QuietShell shell;
  app::App a(shell, app::DefaultDeployment());
  a.startup();
  // Keeps a start-up backup from overlapping the timed calls.
  a.WaitForAutomaticBackup();
  std::size_t bytes = 0;
  // dump() runs inside the timed call, so turning the result into text counts as well. bytes keeps
  // the size from the last run.
  const auto [todayBest, todayMedian] = time(runs, [&] { bytes = a.Today().dump().size(); });
  std::printf("Today      best %.4f s  median %.4f s  (%zu bytes)\n", todayBest, todayMedian, bytes);
  const auto [dashBest, dashMedian] = time(runs, [&] { bytes = a.Dashboard().dump().size(); });
  std::printf("Dashboard  best %.4f s  median %.4f s  (%zu bytes)\n", dashBest, dashMedian, bytes);
  a.shutdown();
  return 0;
}
