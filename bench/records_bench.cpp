// Timing program for the candidate records' hot paths; bench/records_compare.sh drives it.
//   records_bench generate CONFIG_HOME N   fill CONFIG_HOME/kelvarinth/kelvarinth.db with N cards
//   records_bench search CONFIG_HOME RUNS [QUERY]
//                                         best seconds of SearchCandidates + JSON encoding, through
//                                         the JSON tree the bridge builds and through the direct writer
//   records_bench duplicates CONFIG_HOME CALLS
//                                         FindDuplicates for CALLS cards of the file as the editor
//                                         holds them: worst, 95th percentile and mean seconds a call
//   records_bench hebdate RUNS             best seconds of our conversion and ICU's, same dates
#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quiet_shell.hpp"
#include "app/app.hpp"
#include "candidate/json_writer.hpp"
#include "hebdate/hebdate.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvarinth;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kMaleNames = {"אברהם", "יצחק", "יעקב", "משה", "אהרן", "דוד", "שלמה", "יוסף",
                                             "בנימין", "שמואל", "אליהו", "מנחם", "נחום", "חיים", "מרדכי", "ישראל"};
const std::vector<std::string> kFemaleNames = {"שרה", "רבקה", "רחל", "לאה", "מרים", "חנה", "אסתר", "דבורה",
                                               "יהודית", "נעמי", "רות", "שושנה", "חיה", "מלכה", "פנינה", "טובה"};
const std::vector<std::string> kLastNames = {"כהן", "לוי", "מזרחי", "פרץ", "ביטון", "דהן", "אברהמי", "פרידמן",
                                             "שפירא", "גולדברג", "רוזנברג", "וייס", "קליין", "אזולאי", "עמר",
                                             "חדד", "גבאי", "שטרן", "הורוביץ", "ברגר", "Levy", "Cohen"};
const std::vector<std::string> kTowns = {"ירושלים", "בני ברק", "בית שמש", "מודיעין עילית", "ביתר עילית",
                                         "אלעד", "צפת", "חיפה", "אשדוד", "פתח תקווה", "רחובות", "נתניה"};
const std::vector<std::string> kCommunities = {"אשכנזי", "ספרדי", "תימני", "מרוקאי", "עיראקי", "אשכנזי, ספרדי"};
const std::vector<std::string> kKehillot = {"חב\"ד", "ליטאי", "חסידי", "ברסלב", "דתי לאומי", "ספרדי ליטאי"};
const std::vector<std::string> kOccupations = {"אברך", "מורה", "מהנדס תוכנה", "גננת", "רואה חשבון", "אחות",
                                               "סטודנט", "עורך דין", "מזכירה", "מתכנתת"};

// Both ends of the range are included, so the list must have at least one entry. Each call moves
// rng on, so adding, removing or reordering calls changes the values drawn after it.
template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

std::string dbPath(const std::string& configHome) { return configHome + "/kelvarinth/kelvarinth.db"; }

// The fixed seed and the fixed "today" let repeated runs of one build with the same N write the
// same cards. Start from a folder without older cards: the pairing below counts on the new rows
// getting the ids 1 to n.
int generate(const std::string& configHome, int n) {
  std::filesystem::create_directories(configHome + "/kelvarinth");
  auto db = store::Store::Open(dbPath(configHome));
  std::mt19937 rng(20250601);
  const auto today = hebdate::FixedFromGregorian(2025, 6, 1);
  db->Transaction([&](SQLite::Database& d) {
    SQLite::Statement ins(d,
                          "INSERT INTO candidates (first_name, last_name, gender, birth_date, phone, email, city, "
                          "address, community, kehillah, religiosity, occupation, father_name, mother_name, "
                          "siblings_count, parents_city, height_cm, want_age_min, want_age_max, want_community, "
                          "shadchan_notes, private_notes, status, created_at, updated_at) VALUES "
                          "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < n; ++i) {
      // Ids start at 1 in an empty table, so row i becomes card i + 1: odd ids are male and even
      // ids female, which the pairing loop relies on.
      const bool male = i % 2 == 0;
      const auto birth = hebdate::GregorianFromFixed(today - std::uniform_int_distribution<int>(18 * 365, 45 * 365)(rng));
      // Whole 365-day years, leap days ignored: 9000 days give 24, and the range drawn above gives
      // 18 to 45.
      const int age = static_cast<int>((today - hebdate::FixedFromGregorian(birth.Year, birth.Month, birth.Day)) / 365);
      const std::string first = pick(rng, male ? kMaleNames : kFemaleNames);
      const std::string last = pick(rng, kLastNames);
      int k = 1;
      // SQLite refuses new bindings on a statement that has been stepped and not reset. The binds
      // below follow the column list of the INSERT, so a new column needs its bind at the same
      // place.
      ins.reset();
      ins.bind(k++, first);
      ins.bind(k++, last);
      ins.bind(k++, male ? "male" : "female");
      ins.bind(k++, fmt::format("{:04}-{:02}-{:02}", birth.Year, birth.Month, birth.Day));
      ins.bind(k++, fmt::format("05{}-{:07}", std::uniform_int_distribution<int>(0, 8)(rng),
                                std::uniform_int_distribution<int>(0, 9999999)(rng)));
      ins.bind(k++, fmt::format("user{}@example.invalid", i));
      ins.bind(k++, pick(rng, kTowns));
      ins.bind(k++, fmt::format("רחוב הרב קוק {}", i % 120 + 1));
      ins.bind(k++, pick(rng, kCommunities));
      ins.bind(k++, pick(rng, kKehillot));
      ins.bind(k++, "חרדי");
      ins.bind(k++, pick(rng, kOccupations));
      ins.bind(k++, pick(rng, kMaleNames));
      ins.bind(k++, pick(rng, kFemaleNames));
      ins.bind(k++, std::uniform_int_distribution<int>(0, 12)(rng));
      ins.bind(k++, pick(rng, kTowns));
      ins.bind(k++, std::uniform_int_distribution<int>(150, 195)(rng));
      // A card aged 20 asks for 18 to 24, since the lower bound stops at 18; one aged 30 asks for
      // 26 to 34.
      ins.bind(k++, std::max(18, age - 4));
      ins.bind(k++, age + 4);
      ins.bind(k++, pick(rng, kCommunities));
      ins.bind(k++, "בחור רציני, מחפש בית של תורה. הוצע בעבר לכמה משפחות; לבדוק המלצות נוספות.");
      ins.bind(k++, i % 7 == 0 ? "הערה פרטית" : "");
      ins.bind(k++, "active");
      ins.bind(k++, "2025-01-01T10:00:00Z");
      ins.bind(k++, "2025-01-01T10:00:00Z");
      ins.exec();
    }
    // A third of the cards in pairs: cards 2k+1 (male) and 2k+2 (female) for every third couple,
    // with the candidates' statuses already in step with their pairs.
    SQLite::Statement pair(d,
                           "INSERT INTO match_pairs (candidate_a_id, candidate_b_id, low_id, high_id, status, score, "
                           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 70, '2025-01-01T10:00:00Z', "
                           "'2025-01-01T10:00:00Z')");
    SQLite::Statement status(d, "UPDATE candidates SET status=? WHERE id IN (?, ?)");
    // Starting at 1 in steps of 6, a is always odd, so the couples are 1 and 2, 7 and 8, 13 and
    // 14. The condition a + 1 <= n leaves out a couple whose second card was not made.
    for (int a = 1; a + 1 <= n; a += 6) {
      // a / 6 numbers the couples from 0, and every fourth one is chosen: a = 1 and a = 25 are,
      // while 7, 13 and 19 are not.
      const bool wedding = (a / 6) % 4 == 0;
      pair.reset();
      pair.bind(1, a);
      pair.bind(2, a + 1);
      pair.bind(3, a);
      pair.bind(4, a + 1);
      pair.bind(5, wedding ? "interested" : "in_meetings");
      pair.exec();
      status.reset();
      // An interested pair goes with engaged cards, while in_meetings is the same word in both
      // tables.
      status.bind(1, wedding ? "engaged" : "in_meetings");
      status.bind(2, a);
      status.bind(3, a + 1);
      status.exec();
    }
  });
  std::printf("generated %d cards in %s\n", n, dbPath(configHome).c_str());
  return 0;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps the lowest time of each way, since other work on the machine mostly adds to a run. The two
// ways take turns, so a slow spell is likely to touch both.
int search(const std::string& configHome, int runs, const std::string& query) {
  // App is handed no folder, so the variable has to be set before it is built and started.
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  bench::QuietShell shell;
  app::App a(shell, app::DefaultDeployment());
  a.startup();
  candidate::SearchFilter f;
  f.Query = query;
  double tree = 1e9, direct = 1e9;
  std::size_t rows = 0, bytes = 0;
  for (int i = 0; i < runs; ++i) {
    // The clock is read again after the inner block closes, so freeing the JSON tree and the text
    // counts too. The second block searches afresh, so both times cover the query as well as the
    // encoding.
    auto start = Clock::now();
    {
      const nlohmann::json result = a.SearchCandidates(f);  // as the bridge encodes it today
      const std::string body = result.dump();
      rows = result.size();
      bytes = body.size();
    }
    tree = std::min(tree, secondsSince(start));

    start = Clock::now();
    {
      std::string body;
      candidate::AppendJSON(body, a.SearchCandidates(f));
      if (body.size() != bytes) throw Error("the two encodings differ in length");
    }
    direct = std::min(direct, secondsSince(start));
  }
  std::printf("%.6f %.6f %zu %zu\n", tree, direct, rows, bytes);
  return 0;
}

// The cards are read before the timing starts, so a measured call holds FindDuplicates alone.
// Every time is kept, because the percentile needs the whole spread.
int duplicates(const std::string& configHome, int calls) {
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  bench::QuietShell shell;
  app::App a(shell, app::DefaultDeployment());
  a.startup();
  std::vector<candidate::Candidate> probes;
  const candidate::Candidate any = a.GetCandidate(1);
  a.FindDuplicates(any);  // the folded copies of a freshly generated file are built once, here
  std::mt19937 rng(7);
  std::int64_t cards = 0;
  {
    auto db = store::Store::Open(dbPath(configHome));
    // The highest id stands for the number of cards, as generate numbers them without gaps in a
    // new file; a random id up to it then names an existing card.
    cards = db->With([](SQLite::Database& d) { return d.execAndGet("SELECT max(id) FROM candidates").getInt64(); });
  }
  for (int i = 0; i < calls; ++i) {
    candidate::Candidate c = a.GetCandidate(std::uniform_int_distribution<std::int64_t>(1, cards)(rng));
    c.ID = 0;  // a new card typed again
    probes.push_back(std::move(c));
  }
  std::vector<double> times;
  std::size_t found = 0;
  for (const auto& c : probes) {
    const auto start = Clock::now();
    found += a.FindDuplicates(c).size();
    times.push_back(secondsSince(start));
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  // The times are sorted, so the last is the worst. With 200 calls the percentile index is 200 *
  // 95 / 100 = 190, which leaves 9 entries above it.
  std::printf("%.6f %.6f %.6f %zu\n", times.back(), times[times.size() * 95 / 100], total / calls, found);
  return 0;
}

int hebdates(int runs) {
  // Every day from 1900 to 2100, the span of living candidates' birth dates and today.
  const auto first = hebdate::FixedFromGregorian(1900, 1, 1), last = hebdate::FixedFromGregorian(2100, 12, 31);
  std::vector<hebdate::GregorianDate> days;
  // Both ends count: 201 years with 49 leap days make 73414 dates. The list is ready before either
  // clock starts.
  for (auto f = first; f <= last; ++f) days.push_back(hebdate::GregorianFromFixed(f));

  // The variable icu does not get in the way of icu::Calendar below, because a name before :: is
  // not looked up among variables.
  double ours = 1e9, icu = 1e9;
  long long checksumOurs = 0, checksumICU = 0;
  // ICU calls that receive a failed status leave it as it is, so one check after both calendars
  // covers them.
  UErrorCode status = U_ZERO_ERROR;
  // Both calendars use GMT, so one instant falls on the same day in each.
  std::unique_ptr<icu::Calendar> greg(icu::Calendar::createInstance(*icu::TimeZone::getGMT(), icu::Locale("en@calendar=gregorian"), status));
  std::unique_ptr<icu::Calendar> heb(icu::Calendar::createInstance(*icu::TimeZone::getGMT(), icu::Locale("he@calendar=hebrew"), status));
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU calendars: %s\n", u_errorName(status));
    return 1;
  }
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    long long sum = 0;
    for (const auto& d : days) {
      const auto h = hebdate::GregorianToJewish(d.Year, d.Month, d.Day);
      // Packs the date into one number, such as 57850701 for year 5785, month 7, day 1, so that
      // each field takes part in the sum.
      sum += h.Year * 10000 + h.Month * 100 + h.Day;
    }
    ours = std::min(ours, secondsSince(start));
    checksumOurs = sum;

    start = Clock::now();
    sum = 0;
    for (const auto& d : days) {
      // Without clear the calendar would keep the time of day from its creation, as set changes
      // the date only.
      greg->clear();
      // ICU counts months from 0, hence the 1 taken off here and the 1 added to the Hebrew month
      // below.
      greg->set(d.Year, d.Month - 1, d.Day);
      heb->setTime(greg->getTime(status), status);
      sum += heb->get(UCAL_YEAR, status) * 10000 + (heb->get(UCAL_MONTH, status) + 1) * 100 +
             heb->get(UCAL_DATE, status);
    }
    icu = std::min(icu, secondsSince(start));
    checksumICU = sum;
  }
  // ICU numbers months from Tishrei and always counts Adar I, so the sums differ by design;
  // they are printed to keep either loop from being optimised away.
  std::printf("%.6f %.6f %zu %lld %lld\n", ours, icu, days.size(), checksumOurs, checksumICU);
  return 0;
}

}  // namespace

// Returns 0 when done, 1 after an exception or when the ICU calendars cannot be made, and 2 for
// arguments that fit no mode. A number that stoi cannot read throws, so it ends in 1.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "generate") return generate(args[1], std::stoi(args[2]));
    if ((args.size() == 3 || args.size() == 4) && args[0] == "search") {
      return search(args[1], std::stoi(args[2]), args.size() == 4 ? args[3] : "");
    }
    if (args.size() == 3 && args[0] == "duplicates") return duplicates(args[1], std::stoi(args[2]));
    if (args.size() == 2 && args[0] == "hebdate") return hebdates(std::stoi(args[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "records_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: records_bench generate DIR N | search DIR RUNS [QUERY] | duplicates DIR CALLS | hebdate RUNS\n");
  return 2;
}
