// Backup of a large card file, and how the program answers while one runs.
//   backup_bench generate CONFIG_HOME CARDS PHOTOS PHOTO_BYTES
//        fill CONFIG_HOME/kelvarinth with CARDS cards and PHOTOS photo files of PHOTO_BYTES
//        (random bytes: as incompressible as JPEG data)
//   backup_bench run CONFIG_HOME RUNS
//        prints: best seconds of a backup, its bytes, then the search latency (median and
//        worst, milliseconds) alone and while a backup runs
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quiet_shell.hpp"
#include "app/app.hpp"
#include "backup/backup.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvarinth;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both name columns draw from this list, and run() searches for its first entry. About 19% of the
// cards carry that name in at least one column (1 - 0.9 * 0.9), so dropping it would change what
// the search latency measures.
const std::vector<std::string> kNames = {"כהן", "לוי", "מזרחי", "פרץ", "ביטון", "דהן", "פרידמן", "שפירא", "גולדברג", "רוזנברג"};

int generate(const fs::path& home, int cards, int photos, int photoBytes) {
  const fs::path cfg = home / "kelvarinth";
  fs::create_directories(cfg);
  auto db = store::Store::Open(cfg / "kelvarinth.db");
  // The fixed seed repeats the same names and photo bytes for the same arguments.
  std::mt19937 rng(20250601);
  db->Transaction([&](SQLite::Database& d) {
    SQLite::Statement ins(d,
                          "INSERT INTO candidates (first_name, last_name, gender, birth_date, city, occupation, "
                          "family_background, shadchan_notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                          "'2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    for (int i = 0; i < cards; ++i) {
      // A stepped SQLite statement takes new bindings only after a reset. Bindings survive the
      // reset, so each round sets all eight again.
      ins.reset();
      ins.bind(1, kNames[rng() % kNames.size()]);
      ins.bind(2, kNames[rng() % kNames.size()]);
      ins.bind(3, i % 2 ? "female" : "male");
      // The literal 0 and 1 keep month and day two digits wide: years 1980 to 2004, months 01 to
      // 09, days 10 to 18. Draws of 7, 2 and 4 give 1987-03-14.
      ins.bind(4, fmt::format("{}-0{}-1{}", 1980 + rng() % 25, 1 + rng() % 9, rng() % 9));
      ins.bind(5, "ירושלים");
      ins.bind(6, "מהנדס תוכנה");
      ins.bind(7, std::string(300, 'x') + std::to_string(i));
      ins.bind(8, "הערות השדכן על הכרטיס " + std::to_string(i));
      ins.exec();
    }
    SQLite::Statement ph(d, "INSERT INTO candidate_photos (candidate_id, filename, sort_order) VALUES (?, ?, 0)");
    std::string bytes(static_cast<std::size_t>(photoBytes), '\0');
    for (int i = 0; i < photos; ++i) {
      // Integer division spreads the photos: 1000 cards and 300 photos give a step of 3, so cards
      // 1, 4, 7 up to 898. With more photos than cards the step is 0 and card 1 gets them all.
      const int card = 1 + i * (cards / std::max(photos, 1));
      const std::string name = fmt::format("{}.jpg", 1700000000000000000LL + i);
      for (auto& b : bytes) b = static_cast<char>(rng());
      // A JPEG file starts with FF D8 FF; the rest stays noise. PHOTO_BYTES must be at least 3 for
      // these writes.
      bytes[0] = '\xFF', bytes[1] = '\xD8', bytes[2] = '\xFF';
      fs::create_directories(cfg / "photos" / std::to_string(card));
      std::ofstream(cfg / "photos" / std::to_string(card) / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      ph.reset();
      ph.bind(1, card);
      ph.bind(2, name);
      ph.exec();
    }
  });
  std::printf("%d cards, %d photos\n", cards, photos);
  return 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy. An even count gives the upper middle value (index 2 of 4), and an empty list
// gives zeros, which covers a backup that ends before any search is timed.
std::pair<double, double> medianAndWorst(std::vector<double> v) {
  if (v.empty()) return {0, 0};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

int run(const fs::path& home, int runs) {
  const backup::Layout layout{home / "kelvarinth"};
  const fs::path out = home / "bench-out";
  double best = 1e9;
  std::int64_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    // Clearing the last output before the clock starts gives each run an empty target and keeps
    // the deletion out of the time.
    fs::remove_all(out);
    const auto t0 = Clock::now();
    const backup::Info info = backup::Create(layout, out, {.version = "bench", .now = std::chrono::system_clock::now()});
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    bytes = info.bytes;
  }
  // A backup of today is in the backups folder, so start-up makes none of its own.
  backup::Create(layout, layout.Backups(), {.version = "bench", .now = std::chrono::system_clock::now(), .automatic = true});

  // Set before App is built, so that it opens the same folder the backups above were made from.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  bench::QuietShell shell;
  app::App app(shell, app::DefaultDeployment());
  app.startup();
  // A start-up backup still running would slow the searches meant to be timed alone.
  app.WaitForAutomaticBackup();
  candidate::SearchFilter filter;
  filter.Query = "כהן";
  auto timedSearch = [&] {
    const auto t0 = Clock::now();
    app.SearchCandidates(filter);
    return ms(Clock::now() - t0);
  };
  std::vector<double> alone;
  for (int i = 0; i < 15; ++i) alone.push_back(timedSearch());
  std::vector<double> during;
  // The async policy matters: a deferred future never reports ready to wait_for, so the polling
  // loop below would never end.
  auto made = std::async(std::launch::async, [&] { return app.CreateBackup(); });
  while (made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) during.push_back(timedSearch());
  // Rethrows here whatever the backup threw on its own thread.
  made.get();
  const auto [aMed, aWorst] = medianAndWorst(alone);
  const auto [dMed, dWorst] = medianAndWorst(during);
  // The seventh number is how many searches ran during the backup, which tells how much the last
  // two latencies rest on.
  std::printf("%.3f %lld %.1f %.1f %.1f %.1f %zu\n", best, static_cast<long long>(bytes), aMed, aWorst, dMed, dWorst, during.size());
  app.shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 6) return generate(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (mode == "run" && argc == 4) return run(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: backup_bench generate CONFIG_HOME CARDS PHOTOS PHOTO_BYTES | run CONFIG_HOME RUNS\n");
  return 2;
}
