/*
 * Drives the whole program through its public calls against a temporary home, a recording shell
 * and a fake web server, and checks that backups hold the data and that restores either replace it
 * completely or leave it as it was. Most tests build on one fixture, which starts the program and
 * waits for the backup of start-up, so that the backups folder is in a known state before the test
 * acts. Restores are judged by comparing a JSON picture of cards, pairs and meetings taken before
 * and after. The automatic backup tests prepare the configuration folder first and then start the
 * program themselves, because what they check happens during start-up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/app.hpp"
#include "backup/restore.hpp"
#include "backup/snapshot.hpp"
#include "backup/verify.hpp"
#include "fake_web.hpp"
#include "photos/base64.hpp"
#include "recording_shell.hpp"
#include "images.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;
using fakes::Answer;
using nlohmann::json;
using testsupport::RecordingShell;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
// A real image, so the photo check that a restore runs on each photo accepts it.
const std::string kPNG = testsupport::SolidPng(2, 2, 10, 20, 30);

// A started program with its surroundings. The order of the members matters: the app is declared
// last, so it is destroyed first, while the shell, the fake server and the home it uses still
// exist.
struct Started {
  Started() {
    app = std::make_unique<App>(shell, Deployment{fake.BaseURL(), kKey, fake.BaseURL() + "/ads/feed.php", "https://site.example/ads/"});
    app->startup();
    // Start-up makes its automatic backup on another thread. Waiting here means that each test
    // begins with that backup already finished and in the list.
    app->WaitForAutomaticBackup();
  }
  fs::path cfgDir() const { return home.ConfigHome() / "kelvarinth"; }

  testsupport::TempHome home;
  RecordingShell shell;
  fakes::FakeWeb fake;
  std::unique_ptr<App> app;
};

// A minimal male card; a test that needs a woman changes Gender before saving, as is done for
// Batya.
candidate::Candidate card(const std::string& first) {
  candidate::Candidate c;
  c.FirstName = first;
  c.Gender = "male";
  return c;
}

// Everything the page can see of the data.
json everything(App& app) {
  // Callers compare the whole array, so the order of cards and pairs counts as much as their
  // content.
  json out = json::array();
  for (const auto& c : app.SearchCandidates({})) {
    candidate::Candidate full = app.GetCandidate(c.ID);
    json j = full;
    out.push_back(j);
  }
  for (const auto& p : app.ListActivePairs()) {
    out.push_back(p);
    out.push_back(app.ListMeetings(p.ID));
  }
  return out;
}

TEST(BackupOps, RestoreBringsBackEveryCardPhotoPairAndMeetingWithoutARestart) {
  Started s;
  const auto a = s.app->UpsertCandidate(card("Avi"));
  auto b = card("Batya");
  b.Gender = "female";
  const auto bb = s.app->UpsertCandidate(b);
  s.app->AddCandidatePhotoBase64(a.ID, "a.png", photos::Base64Encode(kPNG));
  const pairs::Pair p = s.app->StartMeetings(a.ID, bb.ID, 80);
  meetings::Meeting m;
  m.MatchPairID = p.ID;
  m.Title = "first";
  s.app->UpsertMeeting(m);
  const json atBackup = everything(*s.app);

  const json made = s.app->CreateBackup();
  EXPECT_EQ(made["cards"], 2);
  EXPECT_EQ(made["photos"], 1);
  const json list = s.app->ListBackups();
  ASSERT_EQ(list.size(), 2u);  // with the automatic one of start-up
  EXPECT_EQ(list[0]["path"], made["path"]);

  s.app->DeleteCandidate(a.ID);
  s.app->UpsertCandidate(card("Chaim"));
  // Proves that the delete and the new card really changed the picture; without it, the equality
  // after the restore could hold even if the restore did nothing.
  ASSERT_NE(everything(*s.app), atBackup);

  const json restored = s.app->RestoreBackup(made["path"]);
  EXPECT_EQ(everything(*s.app), atBackup);
  // The database that was replaced is kept in the folder the restore reports, not deleted.
  EXPECT_TRUE(fs::exists(fs::path(restored["beforeRestore"].get<std::string>()) / "kelvarinth.db"));
  // The program goes on with the restored data.
  EXPECT_GT(s.app->UpsertCandidate(card("Dan")).ID, bb.ID);
}

TEST(BackupOps, ABackupWhileSavesAndAnImportPassWriteHoldsEveryWriteMadeBeforeIt) {
  Started s;
  json profiles = json::array();
  // The imported cards are all named "web", which keeps them apart from the "saved0", "saved1" and
  // later cards of the saver thread when the copy is counted.
  for (int i = 0; i < 40; ++i) profiles.push_back({{"publicId", "w" + std::to_string(i)}, {"firstName", "web"}});
  Answer pull = Answer::Json({{"ok", true}, {"candidates", profiles}});
  s.fake.Set("GET", "/api/sync/pull.php", pull);
  s.fake.Set("POST", "/api/sync/ack.php", Answer::Json({{"ok", true}}));

  std::atomic<bool> stop{false};
  std::atomic<int> saved{0};
  std::thread saver([&] {
    for (int i = 0; !stop; ++i) {
      s.app->UpsertCandidate(card("saved" + std::to_string(i)));
      // Raised only after the save has returned, so the counter never includes a write that is
      // still under way.
      ++saved;
    }
  });
  auto pass = std::async(std::launch::async, [&] { return s.app->SyncNow(); });
  while (saved < 20) std::this_thread::yield();
  // Read before the backup starts: these saves were complete by then and must be in the archive.
  // The saver goes on meanwhile, so the archive may hold more, which is why the count below is
  // checked with GE and not EQ.
  const int acknowledged = saved;
  const json made = s.app->CreateBackup();
  stop = true;
  saver.join();
  EXPECT_EQ(pass.get()["ok"], true);

  const fs::path db = s.home.Root() / "copy.db";
  // Only the database is written out; the other entries get an empty sink. The shared pointer
  // keeps the stream open for as long as the callable lives, and the flush after each piece puts
  // the bytes in the file without waiting for the stream to close.
  backup::VerifyArchive(made["path"].get<std::string>(), [&](const std::string& name) -> backup::Sink {
    if (name != "kelvarinth.db") return {};
    auto out = std::make_shared<std::ofstream>(db, std::ios::binary);
    return [out](const char* p, std::size_t n) { out->write(p, static_cast<std::streamsize>(n)); out->flush(); };
  });
  EXPECT_NO_THROW(backup::CheckIntegrity(db));
  auto copy = store::Store::Open(db);
  const auto n = copy->With([](SQLite::Database& d) {
    return d.execAndGet("SELECT COUNT(*) FROM candidates WHERE first_name LIKE 'saved%'").getInt64();
  });
  EXPECT_GE(n, acknowledged);
  // The count reported with the backup covers every card in the archived database, imported ones
  // included, so this query has no name filter.
  EXPECT_EQ(made["cards"].get<std::int64_t>(),
            copy->With([](SQLite::Database& d) { return d.execAndGet("SELECT COUNT(*) FROM candidates").getInt64(); }));
}

TEST(BackupOps, ARestoreThatFailsAtAnyStepKeepsTheDataAndTheProgramWorking) {
  // A fresh program for each step, since each one fails at a different depth. "stop" comes before
  // the files are exchanged and ends in "nothing was changed"; "reopen" comes after, so the old
  // files must be rolled back and the store opened again.
  for (const std::string failAt : {"validate", "stop", "aside", "move-in", "reopen"}) {
    SCOPED_TRACE(failAt);
    Started s;
    s.app->UpsertCandidate(card("Avi"));
    const json made = s.app->CreateBackup();
    s.app->UpsertCandidate(card("Batya"));
    const json before = everything(*s.app);
    s.app->SetBackupFaultHook([&](std::string_view step) {
      if (step == failAt) throw Error("injected");
    });
    try {
      s.app->RestoreBackup(made["path"]);
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      // Searched for, not compared whole, because the restore wraps the cause: a failure at "stop"
      // reads "restore: injected; nothing was changed".
      EXPECT_NE(std::string(e.what()).find("injected"), std::string::npos) << e.what();
    }
    s.app->SetBackupFaultHook({});
    EXPECT_EQ(everything(*s.app), before);
    EXPECT_NO_THROW(s.app->UpsertCandidate(card("Chana")));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s.cfgDir())) names.push_back(e.path().filename().string());
    // Neither the folder for the old data nor staging or journal files may stay behind after a
    // failed restore.
    for (const auto& n : names) EXPECT_FALSE(n.starts_with("before-restore") || n.starts_with("restore")) << n;
  }
}

// The program's own photo check guards a restore: a backup whose photo is a web page named
// .png is refused whole.
TEST(BackupOps, ARestoreRefusesAPhotoThatIsNoImage) {
  Started s;
  const auto a = s.app->UpsertCandidate(card("Avi"));
  s.app->AddCandidatePhotoBase64(a.ID, "a.png", photos::Base64Encode(kPNG));
  const json made = s.app->CreateBackup();
  const json before = everything(*s.app);
  fs::path photo;  // the original, beside the folder of its display copies
  for (const auto& e : fs::directory_iterator(s.cfgDir() / "photos" / std::to_string(a.ID))) {
    if (e.is_regular_file()) photo = e.path();
  }
  std::ofstream(photo, std::ios::binary | std::ios::trunc) << "<!doctype html><script>steal()</script>";
  // Backed up again with the page in place of the photo: a backup this program would not write.
  const json hostile = s.app->CreateBackup();
  try {
    s.app->RestoreBackup(hostile["path"]);
    ADD_FAILURE() << "restored";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("backup holds a photo the program would not take: photos/"), std::string::npos)
        << e.what();
  }
  // The refusal comes while the archive is being checked, before the store is suspended, so the
  // same program can restore a good backup straight afterwards.
  EXPECT_NO_THROW(s.app->RestoreBackup(made["path"]));
  EXPECT_EQ(everything(*s.app), before);
}

TEST(BackupOps, ExportSavesWhereTheUserChoosesAndTheOpenDialogReadsIt) {
  Started s;
  s.app->UpsertCandidate(card("Avi"));
  EXPECT_TRUE(s.app->ExportBackup().is_null());  // cancelled
  // The backups folder cannot be made (a file stands in its place): the export does not need
  // it, and a backup into it names it.
  fs::remove_all(s.cfgDir() / "backups");
  std::ofstream(s.cfgDir() / "backups") << "in the way";
  try {
    s.app->CreateBackup();
    ADD_FAILURE() << "backed up into a file";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("backup: cannot make the folder " + (s.cfgDir() / "backups").string()))
        << e.what();
  }
  const fs::path out = s.home.Root() / "export";
  fs::create_directories(out);
  s.shell.answer = (out / "mine.zip").string();
  const json saved = s.app->ExportBackup();
  EXPECT_EQ(saved["path"], s.shell.answer);
  EXPECT_NO_THROW(backup::VerifyArchive(s.shell.answer));
  // The archive is first written in this folder under its own name and then renamed, so exactly
  // one file, mine.zip, must remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << "no temporary file left beside it";
  ASSERT_EQ(s.shell.Asked().back().filterPattern, "*.zip");
  EXPECT_TRUE(s.shell.Asked().back().suggestedName.starts_with("kelvarinth-"));

  EXPECT_TRUE(s.app->ChooseBackupFile().is_null());
  s.shell.openAnswer = s.shell.answer;
  const json chosen = s.app->ChooseBackupFile();
  EXPECT_EQ(chosen["cards"], 1);
  EXPECT_FALSE(chosen.contains("error"));
}

TEST(AutomaticBackup, MadeAtStartWhenDueKeepingTheNewestTen) {
  testsupport::TempHome home;
  const fs::path cfg = home.ConfigHome() / "kelvarinth";
  fs::create_directories(cfg);
  // Creates an empty database and closes it, so the backups below have one to read before any
  // program has run.
  store::Store::Open(cfg / "kelvarinth.db")->Close();
  const backup::Layout layout{cfg};
  const auto longAgo = std::chrono::sys_days{std::chrono::January / 1 / 2020};
  // Eleven automatic backups, dated 2020-01-01 to 2020-01-11.
  for (int i = 0; i < 11; ++i)
    backup::Create(layout, layout.Backups(), {.version = "1.0.7", .now = longAgo + std::chrono::days(i), .automatic = true});
  // The user's own backup is dated 2019-12-31, older than all the others, so it would be the first
  // to go if pruning looked at age alone.
  backup::Create(layout, layout.Backups(), {.version = "1.0.7", .now = longAgo - std::chrono::days(1)});
  std::ofstream(layout.Backups() / ".kelvarinth-2020-01-01-000000.zip.part") << "half";

  // Each call is one full run of the program. The list is read only after the wait, when the new
  // backup and the pruning are done.
  auto start = [&] {
    RecordingShell shell;
    App app(shell, DefaultDeployment());
    app.startup();
    app.WaitForAutomaticBackup();
    EXPECT_EQ(shell.Errors(), std::vector<std::string>{});
    return backup::List(layout.Backups());
  };
  auto list = start();
  ASSERT_EQ(list.size(), 11u);  // ten automatic and the user's own
  EXPECT_TRUE(list[0].automatic);
  // The timestamps are ISO text, which sorts by time, so a plain string comparison is enough to
  // show that the first entry was made just now.
  EXPECT_GT(list[0].createdAt, "2025");
  EXPECT_FALSE(list.back().automatic);
  // Today's backup makes twelve automatic ones; keeping ten drops 2020-01-01 and 2020-01-02. Index
  // 0 is today's, 1 to 9 run from 2020-01-11 down to 2020-01-03, and index 10 is the user's own.
  EXPECT_EQ(list[9].createdAt, "2020-01-03T00:00:00Z");  // the two oldest automatic ones went
  EXPECT_FALSE(fs::exists(layout.Backups() / ".kelvarinth-2020-01-01-000000.zip.part"));
  // Not due again the same day.
  EXPECT_EQ(start().size(), 11u);
}

TEST(AutomaticBackup, AFailureIsLoggedAndNoticedOnceAndTheProgramGoesOn) {
  testsupport::TempHome home;
  const fs::path cfg = home.ConfigHome() / "kelvarinth";
  fs::create_directories(cfg);
  std::ofstream(cfg / "backups") << "a file where the folder should be";
  RecordingShell shell;
  App app(shell, DefaultDeployment());
  app.startup();
  app.WaitForAutomaticBackup();
  ASSERT_EQ(shell.Errors().size(), 1u);
  EXPECT_TRUE(shell.Errors()[0].starts_with("backup: ")) << shell.Errors()[0];
  const json first = app.BackupStatus();
  EXPECT_EQ(first["notice"], shell.Errors()[0]);
  EXPECT_EQ(first["running"], false);
  // Reading the status clears the notice, so the page is told of a failure once.
  EXPECT_EQ(app.BackupStatus()["notice"], "");
  EXPECT_NO_THROW(app.UpsertCandidate(card("Avi")));
}

TEST(AutomaticBackup, AnInterruptedRestoreIsRolledBackBeforeTheDatabaseOpens) {
  testsupport::TempHome home;
  const fs::path cfg = home.ConfigHome() / "kelvarinth";
  {
    // The first run ends before its database file is moved, so nothing still has it open.
    RecordingShell shell;
    App app(shell, DefaultDeployment());
    app.startup();
    app.UpsertCandidate(card("Avi"));
    app.shutdown();
  }
  // What a restore killed after moving the data aside leaves: the journal, the data in the
  // aside folder, nothing in place.
  fs::create_directories(cfg / "before-restore-x");
  fs::rename(cfg / "kelvarinth.db", cfg / "before-restore-x" / "kelvarinth.db");
  // The names in the journal match the folder and the file set up just above.
  std::ofstream(cfg / "restore.journal") << R"({"phase":"swap","aside":"before-restore-x","existed":["kelvarinth.db"]})";
  RecordingShell shell;
  App app(shell, DefaultDeployment());
  app.startup();
  app.WaitForAutomaticBackup();
  // The card saved by the first run is found again, so the database was moved back before the
  // store was opened.
  EXPECT_EQ(app.SearchCandidates({}).size(), 1u);
  EXPECT_FALSE(fs::exists(cfg / "restore.journal"));
  EXPECT_FALSE(fs::exists(cfg / "before-restore-x"));
}

}  // namespace
}  // namespace kelvarinth::app
