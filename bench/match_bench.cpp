// Timing program for the suggestion engine: for pools of active cards it times Suggest for one
// candidate against reading the same pool with ListActiveForMatch alone, in one run, and
// prints the ratio. After a commit Suggest reads the pool itself, so the ratio shows what
// scoring, filtering and sorting add to the read; "pool kept" is the next Suggest with
// nothing committed in between.
//   match_bench [RUNS] [SIZE...]      default: 5 runs, pools of 10000 and 50000
// Exit status 1 when a default-options ratio exceeds 2.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "candidate/repo.hpp"
#include "match/engine.hpp"
#include "pairs/repo.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvarinth;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::vector<std::string> kFirst = {"אברהם", "יצחק", "יעקב", "משה", "שרה", "רבקה", "רחל", "לאה", "Dina", "Avi"};
const std::vector<std::string> kLast = {"כהן", "לוי", "מזרחי", "פרץ", "ביטון", "פרידמן", "שפירא", "Levy", "Cohen"};
const std::vector<std::string> kTowns = {"ירושלים", "בני ברק", "בית שמש", "אלעד", "צפת", "חיפה", "אשדוד", ""};
const std::vector<std::string> kCommunities = {"אשכנזי", "ספרדי", "תימני", "מרוקאי", "אשכנזי, ספרדי", "ספרדי/תימני", ""};
const std::vector<std::string> kKehillot = {"חב\"ד", "ליטאי", "חסידי", "ברסלב", "דתי לאומי", ""};
const std::vector<std::string> kReligiosity = {"חרדי", "דתי", "דתי לאומי", "מסורתי", ""};
const std::vector<std::string> kEducation = {"ישיבה", "סמינר", "תואר ראשון", "תואר שני", ""};

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

// Cards as the page would save them, written in one transaction: generating is not timed.
void fill(store::Store& db, int n) {
  std::mt19937 rng(42);
  db.Transaction([&](SQLite::Database& d) {
    SQLite::Statement q(d,
                        "INSERT INTO candidates (first_name, last_name, gender, birth_date, city, community, kehillah, "
                        "religiosity, style, education, height_cm, want_age_min, want_age_max, want_community, "
                        "want_kehillah, status, created_at, updated_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, 'active', ?, ?)");
    for (int i = 0; i < n; ++i) {
      const int year = std::uniform_int_distribution<int>(1975, 2006)(rng);
      const int month = std::uniform_int_distribution<int>(1, 12)(rng);
      const int day = std::uniform_int_distribution<int>(1, 28)(rng);
      const bool wishes = rng() % 3 == 0;
      q.bind(1, pick(rng, kFirst));
      q.bind(2, pick(rng, kLast));
      q.bind(3, i % 2 ? "male" : "female");
      q.bind(4, fmt::format("{:04}-{:02}-{:02}", year, month, day));
      q.bind(5, pick(rng, kTowns));
      q.bind(6, pick(rng, kCommunities));
      q.bind(7, pick(rng, kKehillot));
      q.bind(8, pick(rng, kReligiosity));
      q.bind(9, pick(rng, kEducation));
      q.bind(10, std::uniform_int_distribution<int>(150, 195)(rng) * (rng() % 5 != 0));
      q.bind(11, wishes ? 20 : 0);
      q.bind(12, wishes ? 32 : 0);
      q.bind(13, wishes ? pick(rng, kCommunities) : "");
      q.bind(14, wishes ? pick(rng, kKehillot) : "");
      q.bind(15, "2024-05-01T15:30:00Z");
      q.bind(16, "2024-05-01T15:30:00Z");
      q.exec();
      q.reset();
    }
  });
}

// Processor time of this thread: the machine is shared, and waiting for a core is no cost of
// the code under test.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
  double wall = 1e300;
  double cpu = 1e300;
  template <class F>
  void run(F&& fn) {
    const auto w0 = Clock::now();
    const double c0 = cpuSeconds();
    fn();
    cpu = std::min(cpu, cpuSeconds() - c0);
    wall = std::min(wall, std::chrono::duration<double>(Clock::now() - w0).count());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 50000};

  const fs::path dir = fs::temp_directory_path() / fmt::format("match_bench_{}", ::getpid());
  fs::create_directories(dir);
  bool ok = true;
  for (int n : sizes) {
    const fs::path file = dir / fmt::format("pool_{}.db", n);
    auto db = store::Store::Open(file);
    fill(*db, n);
    candidate::Repo cands(*db);
    pairs::Repo pairRepo(*db);
    match::Engine engine(cands, pairRepo);
    // A man of the pool with some history, as a working matchmaker's candidate would have.
    const std::int64_t self = 2;
    for (std::int64_t partner = 1; partner <= 41; partner += 2) {
      pairRepo.Upsert(self, partner, partner % 4 == 1 ? "rejected" : "dropped", 0, "", "");
    }

    std::size_t pool = 0, listed = 0, listedAll = 0, listedKept = 0;
    Timing read, suggest, suggestAll, suggestKept;
    // A commit of any kind makes the next Suggest read the pool again.
    const auto change = [&] { pairRepo.Upsert(self, 43, "dropped", 0, "", ""); };
    // Interleaved, so that all three see the same state of the machine, and each twice in a
    // row: the first call after another one pays the page faults of memory the other freed.
    for (int r = 0; r < runs; ++r) {
      for (int twice = 0; twice < 2; ++twice) read.run([&] {
          pool = 0;
          for (const auto& part : cands.ListActiveForMatch()) pool += part.size();
        });
      for (int twice = 0; twice < 2; ++twice) {
        change();
        suggest.run([&] { listed = engine.Suggest(self, {}).size(); });
      }
      for (int twice = 0; twice < 2; ++twice) suggestKept.run([&] { listedKept = engine.Suggest(self, {}).size(); });
      for (int twice = 0; twice < 2; ++twice) {
        change();
        suggestAll.run([&] { listedAll = engine.Suggest(self, {.IgnoreHardLimits = true, .Limit = 100000}).size(); });
      }
    }
    const double ratio = suggest.cpu / read.cpu, ratioAll = suggestAll.cpu / read.cpu;
    fmt::print("pool {:6}: ListActiveForMatch  cpu {:7.1f} ms  wall {:7.1f} ms  ({} cards)\n", n, read.cpu * 1e3,
               read.wall * 1e3, pool);
    fmt::print("             Suggest             cpu {:7.1f} ms  wall {:7.1f} ms  ({} listed)    ratio {:.2f}\n",
               suggest.cpu * 1e3, suggest.wall * 1e3, listed, ratio);
    fmt::print("             Suggest, no limits  cpu {:7.1f} ms  wall {:7.1f} ms  ({} listed) ratio {:.2f}\n",
               suggestAll.cpu * 1e3, suggestAll.wall * 1e3, listedAll, ratioAll);
    fmt::print("             Suggest, pool kept  cpu {:7.1f} ms  wall {:7.1f} ms  ({} listed)    ratio {:.2f}\n",
               suggestKept.cpu * 1e3, suggestKept.wall * 1e3, listedKept, suggestKept.cpu / read.cpu);
    ok = ok && ratio <= 2.0;
    db.reset();
    fs::remove(file);
  }
  fs::remove_all(dir);
  fmt::print("{}\n", ok ? "target met: Suggest within twice the read" : "target missed: Suggest over twice the read");
  return ok ? 0 : 1;
}
