// One import pass of new web profiles without photos, from the fake web service over a
// real socket into a real SQLite file, through App::SyncNow as the page calls it.
// Prints the time per profile and how much of it went into SQLite commits: the explicit
// COMMIT of each card's transaction, and the statements that wrote in autocommit mode
// (their own commit included).
//   sync_import_bench [PROFILES] [RUNS] [wal]
// "wal" puts the database file in WAL mode first, to show what the journal costs.
#include <dlfcn.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "quiet_shell.hpp"
#include "app/app.hpp"
#include "fake_web.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
  Clock::duration commits{};
  Clock::duration autocommitWrites{};
  long commitCount = 0;
  long autocommitCount = 0;
  std::map<std::string, std::pair<long, Clock::duration>> bySQL;  // autocommit writes by their start
};
Tally g_tally;

}  // namespace

// The store's transactions end with exec("COMMIT") through the statically linked SQLite
// C++ wrapper, so defining the two entry points here puts a stopwatch around them.
extern "C" int sqlite3_exec(sqlite3* db, const char* sql, int (*cb)(void*, int, char**, char**), void* arg,
                            char** err) {
  using Fn = int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sqlite3_exec"));
  const bool commit = sql != nullptr && strncasecmp(sql, "COMMIT", 6) == 0;
  const auto start = Clock::now();
  const int rc = real(db, sql, cb, arg, err);
  if (commit) {
    g_tally.commits += Clock::now() - start;
    ++g_tally.commitCount;
  }
  return rc;
}

extern "C" int sqlite3_step(sqlite3_stmt* stmt) {
  using Fn = int (*)(sqlite3_stmt*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sqlite3_step"));
  // BEGIN IMMEDIATE counts as a write here but commits nothing; its COMMIT is timed above.
  const char* sql = sqlite3_sql(stmt);
  const bool autocommitWrite = sqlite3_stmt_readonly(stmt) == 0 && sqlite3_get_autocommit(sqlite3_db_handle(stmt)) != 0 &&
                               !(sql != nullptr && strncasecmp(sql, "BEGIN", 5) == 0);
  const auto start = Clock::now();
  const int rc = real(stmt);
  if (autocommitWrite) {
    const auto took = Clock::now() - start;
    g_tally.autocommitWrites += took;
    ++g_tally.autocommitCount;
    auto& entry = g_tally.bySQL[std::string(sql != nullptr ? sql : "").substr(0, 40)];
    ++entry.first;
    entry.second += took;
  }
  return rc;
}

namespace {

nlohmann::json profiles(int n) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    list.push_back({{"publicId", fmt::format("web-{:06}", i)},
                    {"firstName", "ישראל"},
                    {"lastName", fmt::format("כהן {}", i)},
                    {"gender", i % 2 == 0 ? "male" : "female"},
                    {"birthDate", fmt::format("{}-0{}-1{}", 1990 + i % 10, 1 + i % 9, i % 10)},
                    {"phone", "050-0000000"},
                    {"city", "ירושלים"},
                    {"community", "אשכנזי"},
                    {"religiosity", "דתי"},
                    {"occupation", "מהנדס"},
                    {"heightCm", 160 + i % 30},
                    {"hobbies", "קריאה, טיולים, מוזיקה"},
                    {"wantAgeMin", 20},
                    {"wantAgeMax", 30},
                    {"wantNotes", std::string(200, 'x')},
                    {"status", "active"},
                    {"updatedAt", "2024-05-01T18:30:00+03:00"},
                    {"photos", nlohmann::json::array()}});
  }
  return list;
}

struct Run {
  double totalMs;
  Tally tally;
};

bool g_wal = false;

Run runOnce(const nlohmann::json& answer, int n) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / fmt::format("kelvarinth-sync-bench-{}", getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  if (g_wal) {
    // The journal mode is kept in the file: the application then opens it in WAL mode.
    std::filesystem::create_directories(home / "config" / "kelvarinth");
    sqlite3* db = nullptr;
    sqlite3_open((home / "config" / "kelvarinth" / "kelvarinth.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  kelvarinth::fakes::FakeWeb fake;
  fake.Set("GET", "/api/sync/pull.php", kelvarinth::fakes::Answer::Json(answer));
  fake.Set("POST", "/api/sync/ack.php", kelvarinth::fakes::Answer::Json({{"ok", true}}));
  kelvarinth::bench::QuietShell shell;
  Run run{};
  {
    kelvarinth::app::App app(shell, kelvarinth::app::Deployment{fake.BaseURL(), std::string(48, 'a'), "", ""});
    app.startup();
    g_tally = Tally{};
    const auto start = Clock::now();
    const nlohmann::json result = app.SyncNow();
    run.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.tally = g_tally;
    if (result.value("imported", 0) != n) {
      fmt::print(stderr, "unexpected result: {}\n", result.dump());
      std::exit(1);
    }
    app.shutdown();
  }
  std::filesystem::remove_all(home);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  g_wal = argc > 3 && std::string(argv[3]) == "wal";
  const nlohmann::json answer{{"ok", true}, {"serverTime", "2024-06-01 00:00:00"}, {"candidates", profiles(n)}};
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) results.push_back(runOnce(answer, n));
  std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.totalMs < b.totalMs; });
  const Run& median = results[results.size() / 2];
  const double commitMs = std::chrono::duration<double, std::milli>(median.tally.commits).count();
  const double autoMs = std::chrono::duration<double, std::milli>(median.tally.autocommitWrites).count();
  fmt::print("import pass of {} new profiles without photos (median of {} runs{})\n", n, runs,
             g_wal ? ", database in WAL mode" : "");
  fmt::print("  total              {:9.1f} ms   {:7.1f} us per profile\n", median.totalMs, 1000.0 * median.totalMs / n);
  fmt::print("  COMMIT statements  {:9.1f} ms   {:5.1f} %   ({} of them)\n", commitMs, 100.0 * commitMs / median.totalMs,
             median.tally.commitCount);
  fmt::print("  autocommit writes  {:9.1f} ms   {:5.1f} %   ({} of them, each with its own commit)\n", autoMs,
             100.0 * autoMs / median.totalMs, median.tally.autocommitCount);
  for (const auto& [sql, entry] : median.tally.bySQL) {
    fmt::print("    {:5} x {:40}  {:9.1f} ms\n", entry.first, sql,
               std::chrono::duration<double, std::milli>(entry.second).count());
  }
  fmt::print("  all commits        {:9.1f} ms   {:5.1f} %\n", commitMs + autoMs, 100.0 * (commitMs + autoMs) / median.totalMs);
  return 0;
}
