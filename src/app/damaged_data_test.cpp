/*
 * Runs the real App against a temporary home folder, a recording shell and a fake web server, and
 * checks how it starts and restores when its data cannot be used. A first session leaves a
 * database and a backup, the test then spoils the database on disk, and a second session on the
 * same Home has to report the problem and recover. The last test takes a healthy database and
 * restores it while a sync pass is blocked on the server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

// A card file that cannot be used is never written to: the program opens without it, says
// why, and restores a backup over it.

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calling start() twice on one Home gives two sessions over the same folder and server, which is
// how the second meets the files of the first. The tests declare their Home before the App, so the
// App is destroyed first, while the shell is still alive.
struct Home {
  fs::path cfgDir() const { return home.ConfigHome() / "kelvarinth"; }
  fs::path db() const { return cfgDir() / "kelvarinth.db"; }
  std::unique_ptr<App> start() {
    auto app = std::make_unique<App>(shell, Deployment{fake.BaseURL(), kKey, "", ""});
    app->startup();
    app->WaitForAutomaticBackup();
    return app;
  }
  // A session that leaves `cards` cards, a backup of them, and then more cards after it.
  std::string sessionWithBackup(int cards) {
    // The card added after the backup tells the two states apart: with 120 cards the backup holds
    // 120 and the live database 121. The shutdown comes before the return so that callers can
    // alter the file with no session open on it.
    auto app = start();
    for (int i = 0; i < cards; ++i) {
      candidate::Candidate c;
      c.FirstName = "card " + std::to_string(i);
      c.ShadchanNotes = std::string(600, static_cast<char>('a' + i % 26));  // enough to fill pages
      app->UpsertCandidate(c);
    }
    const std::string backup = app->CreateBackup()["path"];
    candidate::Candidate later;
    later.FirstName = "after the backup";
    app->UpsertCandidate(later);
    app->shutdown();
    return backup;
  }

  testsupport::TempHome home;
  testsupport::RecordingShell shell;
  fakes::FakeWeb fake;
};

// Overwrites pages in the middle of the file (the tables' trees), keeping the header and
// the schema readable, as a failing disk does.
void damageInnerPages(const fs::path& db) {
  // Opening for both reading and writing keeps the existing content; a plain output stream would
  // truncate the file. The junk covers bytes 12288 to 28671, which lie inside the file because 120
  // cards bring 72,000 characters of notes.
  std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(4096 * 3);
  const std::string junk(4096 * 4, '\x5a');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(UnusableData, IsLeftByteForByteExplainedAndRestoredFromABackup) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"inner pages overwritten", damageInnerPages, "damaged"},
      {"not a database", [](const fs::path& db) { std::ofstream(db, std::ios::trunc) << std::string(8192, 'x'); },
       "not_a_database"},
      {"a folder in its place",
       [](const fs::path& db) {
         // The folder gets a child, so it is not empty and a plain remove would fail on it.
         fs::remove(db);
         fs::create_directories(db / "inside");
       },
       "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home h;
    const std::string backup = h.sessionWithBackup(120);
    ASSERT_FALSE(fs::exists(h.db().string() + "-wal")) << "the last connection folds the journal in";
    c.spoil(h.db());
    const bool isFile = fs::is_regular_file(h.db());
    // A folder has no bytes to compare, so for that case the modification time alone shows that
    // nothing was added to it or taken out.
    const std::string spoiled = isFile ? slurp(h.db()) : "";
    const auto written = fs::last_write_time(h.db());

    auto app = h.start();
    const json status = app->DatabaseStatus();
    EXPECT_EQ(status["ok"], false);
    EXPECT_EQ(status["problem"], c.problem);
    EXPECT_FALSE(status["detail"].get<std::string>().empty());
    EXPECT_EQ(status["path"], h.db().string());
    // This has to stop the test on failure, since the next lines index the first entry. That entry
    // must be the backup made by hand, with 120 cards and not 121.
    ASSERT_GE(status["backups"].size(), 1u);
    EXPECT_EQ(status["backups"][0]["path"], backup);
    EXPECT_EQ(status["backups"][0]["cards"], 120);
    EXPECT_THROW(app->SearchCandidates({}), Error);
    EXPECT_THROW(app->UpsertCandidate(candidate::Candidate{}), Error);
    if (isFile) {
      EXPECT_EQ(slurp(h.db()), spoiled) << "the file was written to";
    }
    EXPECT_EQ(fs::last_write_time(h.db()), written);
    // Reading a file in WAL mode may open an empty journal beside it; nothing goes into it.
    EXPECT_EQ(fs::exists(h.db().string() + "-wal") ? fs::file_size(h.db().string() + "-wal") : 0u, 0u);

    const json restored = app->RestoreBackup(backup);
    // Comparing the whole object also proves that the problem, detail and backup list are gone
    // once the data is usable.
    EXPECT_EQ(app->DatabaseStatus(), (json{{"ok", true}}));
    EXPECT_EQ(app->SearchCandidates({}).size(), 120u);
    const fs::path aside = fs::path(restored["beforeRestore"].get<std::string>()) / "kelvarinth.db";
    EXPECT_TRUE(aside.parent_path().filename().string().starts_with("before-restore-20"));
    if (isFile) {
      EXPECT_EQ(slurp(aside), spoiled) << "the unusable file is kept as it was";
    }
    // The same App instance must accept writes after the restore, without a restart.
    candidate::Candidate more;
    more.FirstName = "written after the restore";
    EXPECT_NO_THROW(app->UpsertCandidate(more));
    app->shutdown();
  }
}

TEST(UnusableData, AConfigurationFolderThatCannotBeMadeIsExplained) {
  Home h;
  fs::create_directories(h.cfgDir().parent_path());
  // The temporary stream closes at the end of this statement, so a regular file already holds the
  // folder's name when the session starts.
  std::ofstream(h.cfgDir()) << "a file where the folder should be";
  auto app = h.start();
  const json status = app->DatabaseStatus();
  EXPECT_EQ(status["ok"], false);
  EXPECT_EQ(status["problem"], "folder");
  EXPECT_FALSE(status["detail"].get<std::string>().empty());
  EXPECT_TRUE(status["backups"].empty());
  EXPECT_THROW(app->RestoreBackup("/nowhere.zip"), Error);
}

// A restore stops a running pass instead of waiting for it: the pass's transfer ends at
// once, even when the service holds its answer.
TEST(RestoreDuringAPass, DoesNotWaitForTheService) {
  Home h;
  const std::string backup = h.sessionWithBackup(3);
  auto app = h.start();
  fakes::Answer held = fakes::Answer::Json({{"ok", true}, {"serverTime", "x"}, {"candidates", json::array()}});
  held.held = true;
  h.fake.Set("GET", "/api/sync/pull.php", held);
  auto pass = std::async(std::launch::async, [&] { return app->SyncNow(); });
  // Waits up to 5 seconds (500 times 10 ms) for the pull request to arrive. Restoring earlier
  // could finish before the pass is blocked and would prove nothing.
  for (int i = 0; i < 500 && h.fake.RequestsTo("/api/sync/pull.php").empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(h.fake.RequestsTo("/api/sync/pull.php").size(), 1u);
  auto restore = std::async(std::launch::async, [&] { return app->RestoreBackup(backup); });
  const bool done = restore.wait_for(20s) == std::future_status::ready;
  // The answer is released before the assertion because the destructor of a future from std::async
  // waits for its thread. Leaving the test with the answer still held could hang it instead of
  // failing it.
  h.fake.Release();
  ASSERT_TRUE(done) << "the restore waited for the service";
  EXPECT_NO_THROW(restore.get());
  EXPECT_THROW(pass.get(), Error);
  // Three cards and not four: the one added after the backup is gone, so the restore did replace
  // the data.
  EXPECT_EQ(app->SearchCandidates({}).size(), 3u);
}

}  // namespace
}  // namespace kelvarinth::app
