/*
 * Tests backup and restore against real files: each test builds a temporary configuration folder
 * with a real database, makes or crafts an archive, runs functions such as Create, Stage, Swap,
 * Finish or Recover, and checks what is left on disk, often by comparing the data as text. Refused
 * archives, injected failures and killed processes must leave that text unchanged, except that a
 * process killed after the last move must end with the restored data. DataFolder builds the data a
 * program would have, and craft writes archives whose manifest may lie about their content.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "backup/sha256.hpp"
#include "backup/verify.hpp"
#include "backup/zip.hpp"
#include "photos/image_type.hpp"
#include "store/store.hpp"
#include "temp_home.hpp"

namespace kelvarinth::backup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Midnight UTC. Tests add hours to it, so kDay + 10h appears in names as 2025-03-03-100000.
const auto kDay = std::chrono::sys_days{std::chrono::March / 3 / 2025};

// A missing file reads as an empty string, so state() alone cannot tell an absent instance.id from
// an empty one; configEntries() can.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A configuration folder with a real database (cards, pairs, meetings, photo rows) and
// the photo files, sync.json and instance.id that go with it.
struct DataFolder {
  testsupport::TempHome home;
  Layout layout{home.ConfigHome() / "kelvarinth"};

  DataFolder() {
    fs::create_directories(layout.configDir);
    store::Store::Open(layout.Database())->Close();
    spit(layout.configDir / kSyncFile, R"({"enabled": true})");
    spit(layout.configDir / kInstanceFile, "iid-1\n");
  }

  // Opens a store for this call alone, so that no handle of the test holds the database when Swap
  // renames it.
  void exec(const std::string& sql) {
    auto db = store::Store::Open(layout.Database());
    db->With([&](SQLite::Database& d) { d.exec(sql); });
  }
  // Returns the row id of the new card. Its photos are named 1000.jpg, 1001.jpg and so on, and
  // their bytes hold the card's name and the index, so no two of one card are alike. They begin as
  // a JPEG does but hold no picture.
  std::int64_t addCard(const std::string& name, int photos) {
    auto db = store::Store::Open(layout.Database());
    const std::int64_t id = db->With([&](SQLite::Database& d) {
      SQLite::Statement st(d, "INSERT INTO candidates(first_name, created_at, updated_at) VALUES(?, 'c', 'u')");
      st.bind(1, name);
      st.exec();
      return d.getLastInsertRowid();
    });
    for (int i = 0; i < photos; ++i) {
      const std::string file = std::to_string(1000 + i) + ".jpg";
      spit(layout.Photos() / std::to_string(id) / file, std::string("\xFF\xD8\xFF", 3) + name + std::to_string(i));
      db->With([&](SQLite::Database& d) {
        SQLite::Statement st(d, "INSERT INTO candidate_photos(candidate_id, filename, sort_order) VALUES(?, ?, ?)");
        st.bind(1, id);
        st.bind(2, file);
        st.bind(3, i);
        st.exec();
      });
    }
    return id;
  }
  // In the fresh database Avi, Batya and Chana get ids 1, 2 and 3; with the pair 1-2 and one
  // meeting that makes counts of 3 cards, 1 pair, 1 meeting and 3 photos.
  void seed() {
    const auto a = addCard("Avi", 2), b = addCard("Batya", 1);
    addCard("Chana", 0);
    exec("INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, status, created_at, updated_at) VALUES(" +
         std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(a) + "," + std::to_string(b) + ", 'in_meetings', 'c', 'u')");
    exec("INSERT INTO meetings(match_pair_id, title, created_at, updated_at) VALUES(1, 'first', 'c', 'u')");
  }

  // Everything a restore must bring back, as text: every table's rows and every file.
  std::string state() {
    std::ostringstream out;
    auto db = store::Store::Open(layout.Database());
    db->With([&](SQLite::Database& d) {
      for (const char* table : {"candidates", "references_tbl", "match_pairs", "meetings", "candidate_photos"}) {
        // Ordered by id, since SQLite promises no row order without it and two states are compared
        // as plain text.
        SQLite::Statement st(d, std::string("SELECT * FROM ") + table + " ORDER BY id");
        while (st.executeStep()) {
          out << table;
          for (int c = 0; c < st.getColumnCount(); ++c) out << '|' << st.getColumn(c).getString();
          out << '\n';
        }
      }
    });
    db->Close();
    db.reset();
    for (const char* f : {kSyncFile, kInstanceFile}) out << f << '=' << slurp(layout.configDir / f) << '\n';
    if (fs::exists(layout.Photos()))
      for (const auto& e : fs::recursive_directory_iterator(layout.Photos()))
        if (e.is_regular_file()) out << fs::relative(e.path(), layout.configDir).generic_string() << '=' << Sha256Hex(slurp(e.path())) << '\n';
    return out.str();
  }

  Info backupNow(bool automatic = false, std::chrono::system_clock::time_point now = kDay + 10h) {
    return Create(layout, layout.Backups(), {.version = "1.0.7", .now = now, .automatic = automatic});
  }
  // Noon, so Swap names its folder before-restore-2025-03-03-120000. checkPhoto stays empty, and
  // Stage then skips the photo check, which the made-up photos of addCard need.
  RestoreOptions options(FaultHook fault = {}) { return {.version = "1.0.7", .now = kDay + 12h, .fault = std::move(fault)}; }

  // Names at the top level only. A journal, staging or before-restore folder left behind would
  // show up here. Sorted, since a directory is listed in no fixed order.
  std::vector<std::string> configEntries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(layout.configDir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(BackupCreate, OneWholeArchiveOfTheDataNamedByItsMoment) {
  DataFolder f;
  f.seed();
  // The photos' display copies are made again from the originals whenever they are missing.
  spit(f.layout.Photos() / "1" / "display" / "1000.tile.jpg", "\xFF\xD8\xFF copy");
  // The display copy written above is a fourth file under photos, yet the counts and the names
  // below must show three.
  const Info info = f.backupNow();
  EXPECT_EQ(fs::path(info.path).filename(), "kelvarinth-2025-03-03-100000.zip");
  EXPECT_EQ(info.createdAt, "2025-03-03T10:00:00Z");
  EXPECT_EQ(info.counts, (Counts{3, 1, 1, 3}));
  EXPECT_EQ(info.bytes, static_cast<std::int64_t>(fs::file_size(info.path)));
  // Only the archive is left: no snapshot, no temporary archive.
  EXPECT_EQ(fs::directory_iterator(f.layout.Backups())->path(), fs::path(info.path));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.layout.Backups()), fs::directory_iterator()), 1);

  const Manifest m = VerifyArchive(info.path);
  std::vector<std::string> names;
  for (const auto& [name, d] : m.files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"instance.id", "kelvarinth.db", "photos/1/1000.jpg", "photos/1/1001.jpg",
                                             "photos/2/1000.jpg", "sync.json"}))
      << "originals only";
  EXPECT_EQ(m.files.at("sync.json").sha256, Sha256Hex(R"({"enabled": true})"));
  EXPECT_FALSE(m.automatic);

  // A second one in the same second gets a name of its own; the list is newest first.
  f.backupNow();
  // Made last but stamped 09:00, so it must be third in the list: the order follows the stamped
  // time, not the order of making.
  const Info older = f.backupNow(true, kDay + 9h);
  const auto list = List(f.layout.Backups());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(fs::path(list[2].path), fs::path(older.path));
  EXPECT_TRUE(list[2].automatic);
}

TEST(BackupCreate, ListShowsAnUnreadableFileWithItsError) {
  DataFolder f;
  f.backupNow();
  spit(f.layout.Backups() / "kelvarinth-2025-03-04-080000.zip", "not a zip at all");
  const auto list = List(f.layout.Backups());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].error, "");  // newest by its name
  EXPECT_EQ(list[1].error, "");
}

TEST(BackupCreate, PruneKeepsTheNewestAutomaticAndEveryManualOne) {
  DataFolder f;
  // Automatic backups at 00:00, 01:00, 02:00 and 03:00, then a manual one from two days before.
  // Keeping 2 drops 00:00 and 01:00, while the manual one stays although it is the oldest.
  for (int i = 0; i < 4; ++i) f.backupNow(true, kDay + std::chrono::hours(i));
  f.backupNow(false, kDay - 48h);
  PruneAutomatic(f.layout.Backups(), 2);
  std::vector<std::string> left;
  for (const auto& i : List(f.layout.Backups())) left.push_back(fs::path(i.path).filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"kelvarinth-2025-03-03-030000.zip", "kelvarinth-2025-03-03-020000.zip",
                                            "kelvarinth-2025-03-01-000000.zip"}));
}

TEST(BackupCreate, AFullDiskLeavesNoPartialBackupAndKeepsTheOldOnes) {
  DataFolder f;
  f.seed();
  // 256 KiB, four times the file size limit of 64 KiB set below. The first backup is made before
  // the limit and must outlive the failed one.
  spit(f.layout.Photos() / "1" / "9999.jpg", std::string(256 * 1024, 'x'));
  const Info old = f.backupNow(false, kDay);
  // By default SIGXFSZ ends the process; ignored, the write returns an error that the code under
  // test can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;  // every write past this fails as on a full disk
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  try {
    f.backupNow();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The exception is caught above so that this line is reached; a limit left in place would fail
  // larger writes of later tests.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(error, "the backup file is too large for this disk");
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(f.layout.Backups())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{fs::path(old.path)});
  EXPECT_NO_THROW(VerifyArchive(old.path));
}

// --- restore

// Writes an archive entry by entry, with a manifest made from what it holds unless the
// case gives its own.
struct Crafted {
  std::vector<std::pair<std::string, std::string>> entries;
  // Runs after the true sizes and digests are filled in, so a case changes just the value it wants
  // to be wrong.
  std::function<void(Manifest&)> editManifest;
};

// Counts stay at zero unless edited, so an archive whose database holds rows needs them set, or
// Stage stops at the counts and does not get to the later checks. The manifest goes in last, as in
// a real backup.
void craft(const fs::path& zip, const Crafted& c) {
  Manifest m;
  m.version = "1.0.7";
  m.createdAt = "2025-03-03T10:00:00Z";
  for (const auto& [name, bytes] : c.entries) m.files[name] = Digest{static_cast<std::int64_t>(bytes.size()), Sha256Hex(bytes)};
  if (c.editManifest) c.editManifest(m);
  ZipWriter w(zip);
  for (const auto& [name, bytes] : c.entries) w.AddBytes(name, bytes, true);
  w.AddBytes(kManifestName, EncodeManifest(m), true);
  w.Close();
}

std::string dbBytes(const std::function<void(SQLite::Database&)>& fill) {
  testsupport::TempHome tmp;
  const fs::path p = tmp.Root() / "x.db";
  {
    // The block ends the store before the file is read, since bytes still waiting in a journal
    // beside the database would be missing from the copy.
    auto db = store::Store::Open(p);
    if (fill) db->With(fill);
  }
  return slurp(p);
}

TEST(Restore, BadArchivesAreRefusedAndNothingStoredChanges) {
  DataFolder f;
  f.seed();
  const Info good = f.backupNow();
  const std::string goodBytes = slurp(good.path);
  const std::string plainDB = dbBytes({});
  const std::string futureDB = dbBytes([](SQLite::Database& d) { d.exec("CREATE TABLE wedding_halls(id INTEGER)"); });
  const std::string futureColumn = dbBytes([](SQLite::Database& d) { d.exec("ALTER TABLE meetings ADD COLUMN venue TEXT"); });

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    // A part of the message is enough: it shows which check refused the archive, not just that one
    // did.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"truncated", [&](const fs::path& p) { spit(p, goodBytes.substr(0, goodBytes.size() / 2)); }, "not a readable backup"},
      {"parent path", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"../x", "escape"}}}); }, "unsafe path in backup: ../x"},
      {"nested parent path", [&](const fs::path& p) { craft(p, {{{"photos/1/../../../x", "escape"}}}); }, "unsafe path in backup"},
      {"absolute path", [&](const fs::path& p) { craft(p, {{{"/tmp/x", "escape"}, {"kelvarinth.db", plainDB}}}); }, "unsafe path in backup: /tmp/x"},
      {"wrong checksum",
       [&](const fs::path& p) {
         // The size stays true and just the digest is replaced, so the refusal must come from
         // comparing digests.
         craft(p, {{{"kelvarinth.db", plainDB}, {"sync.json", "{}"}},
                   [](Manifest& m) { m.files["sync.json"].sha256 = std::string(64, 'a'); }});
       },
       "checksum of sync.json does not match"},
      {"file missing", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}}, [](Manifest& m) { m.files["instance.id"] = {3, std::string(64, 'b')}; }}); },
       "instance.id is missing"},
      {"no manifest", [&](const fs::path& p) { ZipWriter w(p); w.AddBytes("kelvarinth.db", plainDB, true); w.Close(); }, "no manifest"},
      {"not SQLite", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", std::string(4096, 'z')}}}); }, "database check failed"},
      {"counts differ", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}}, [](Manifest& m) { m.counts.cards = 7; }}); }, "counts do not match"},
      {"future table", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", futureDB}}}); }, "newer version of the program (unknown table wedding_halls)"},
      {"future column", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", futureColumn}}}); }, "unknown column meetings.venue"},
      {"future format", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}}, [](Manifest& m) { m.format = 2; }}); }, "newer version of the program"},
      {"unexpected file", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"autorun.sh", "x"}}}); }, "unexpected file in backup: autorun.sh"},
  };
  const std::string before = f.state();
  const auto entries = f.configEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = f.home.Root() / "in" / (c.name + ".zip");
    fs::create_directories(zip.parent_path());
    c.make(zip);
    try {
      Stage(f.layout, zip, f.options());
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // Both paths with .. would land in the configuration folder: restore-staging/../x is one level
    // up, and photos/1/../../../x climbs three levels from photos/1 to the same place. An x there
    // would change this list.
    EXPECT_EQ(f.configEntries(), entries);
    EXPECT_FALSE(fs::exists(f.home.Root() / "x"));
    EXPECT_FALSE(fs::exists(f.home.ConfigHome() / "x"));
    // Another program may own a /tmp/x, so its content is looked at as well.
    EXPECT_FALSE(fs::exists("/tmp/x") && slurp("/tmp/x") == "escape");
  }
  EXPECT_EQ(f.state(), before);
}

TEST(Restore, RoundTripBringsBackEveryRowAndFile) {
  DataFolder f;
  f.seed();
  const std::string atBackup = f.state();
  const Info b = f.backupNow();
  f.exec("DELETE FROM candidates WHERE id = 1");
  f.addCard("Dina", 1);
  spit(f.layout.configDir / kSyncFile, "{}");
  const std::string changed = f.state();
  // Without a difference here the equality after the restore would prove nothing.
  ASSERT_NE(changed, atBackup);

  const Staged staged = Stage(f.layout, b.path, f.options());
  const fs::path aside = Swap(f.layout, staged, f.options());
  Finish(f.layout);
  EXPECT_EQ(f.state(), atBackup);
  EXPECT_EQ(aside.filename(), "before-restore-2025-03-03-120000");
  // The data before the restore is kept whole beside it.
  Layout old{aside};
  EXPECT_EQ(slurp(old.configDir / kSyncFile), "{}");
  // Dina was added after the backup as card 4, so her photos must be in the data set aside.
  EXPECT_TRUE(fs::exists(old.Photos() / "4"));
  EXPECT_FALSE(fs::exists(f.layout.configDir / "restore.journal"));
  EXPECT_FALSE(fs::exists(f.layout.configDir / "restore-staging"));
}

TEST(Restore, ABackupOfTheFirstReleaseIsTakenAndMigrated) {
  DataFolder f;
  testsupport::TempHome tmp;
  const fs::path oldDB = tmp.Root() / "old.db";
  {
    // Made with SQLite directly and not through the store, so that the archive holds the base
    // schema as it is.
    SQLite::Database d(oldDB.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    d.exec(store::BaseSchema());
    d.exec("INSERT INTO candidates(first_name, created_at, updated_at) VALUES('Old', 'c', 'u')");
  }
  const fs::path zip = tmp.Root() / "old.zip";
  craft(zip, {{{"kelvarinth.db", slurp(oldDB)}}, [](Manifest& m) { m.counts.cards = 1; }});
  const Staged staged = Stage(f.layout, zip, f.options());
  Swap(f.layout, staged, f.options());
  Finish(f.layout);
  auto db = store::Store::Open(f.layout.Database());
  db->With([](SQLite::Database& d) {
    // In SQL, joining with NULL gives NULL, so Old/ proves that private_notes exists and holds an
    // empty text.
    EXPECT_EQ(d.execAndGet("SELECT first_name || '/' || private_notes FROM candidates").getString(), "Old/");
  });
}

// The process's peak resident memory since the last reset, in MiB.
// AddressSanitizer keeps freed blocks in quarantine and maps shadow memory, so the resident
// size of a sanitized build says nothing about what the code holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer by the macro tested above, Clang by __has_feature. The test for the
// latter stands in an #if of its own, as a preprocessor without __has_feature could not read it.
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

// Linux only: writing 5 to clear_refs resets the peak resident size that VmHWM reports, so the
// peak counts from the object's creation.
class PeakMemory {
 public:
  PeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
  std::int64_t MiB() const {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The value follows the six characters of the label, in kB: 102400 gives 100 MiB. stoll skips
    // the blanks before the digits and stops at the unit.
    while (std::getline(in, line))
      if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) / 1024;
    return -1;
  }
};

// Archives made to hurt: every one is refused with a sentence, costs little memory (the
// listing too), and leaves the data as it was.
TEST(Restore, HostileArchivesAreRefusedCheaply) {
  DataFolder f;
  f.seed();
  const std::string plainDB = dbBytes({});
  const std::string oneCard = "INSERT INTO candidates(first_name, created_at, updated_at) VALUES('x', 'c', 'u')";
  const auto withCard = [&](const std::string& sql) {
    return dbBytes([&](SQLite::Database& d) {
      d.exec(oneCard);
      d.exec(sql);
    });
  };
  const auto oneCardCounts = [](Manifest& m) { m.counts.cards = 1; };
  // The first four bytes are those of a JPEG and the rest is filler: enough for the type to be
  // recognised, not enough to be decoded.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, '\x11');
  // Made inside each case, so the test's own copy is gone before the memory is measured.
  const auto big = [] { return std::string(64 << 20, '\0'); };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"manifest that inflates to 60 MB",
       [&](const fs::path& p) {
         // Written without craft, which would add a proper manifest. Runs of blanks compress well,
         // so a small archive grows to 60 MiB when read.
         ZipWriter w(p);
         w.AddBytes("kelvarinth.db", plainDB, true);
         w.AddBytes(kManifestName, std::string(60 << 20, ' '), true);
         w.Close();
       },
       "the manifest is larger than a backup's manifest can be"},
      {"instance.id of 64 MB", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"instance.id", big()}}}); },
       "larger than the program writes: instance.id"},
      {"sync.json of 64 MB that says 2 bytes",
       [&](const fs::path& p) {
         // The digest is true for the 64 MiB while the size claims 2 bytes, so the reading must be
         // held to the claimed size.
         craft(p, {{{"kelvarinth.db", plainDB}, {"sync.json", big()}}, [](Manifest& m) { m.files["sync.json"].bytes = 2; }});
       },
       "sync.json is larger than its manifest says"},
      {"photo of 9 MB", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"photos/1/a.jpg", jpeg + std::string(9 << 20, 'x')}}}); },
       "larger than the program writes: photos/1/a.jpg"},
      {"web page as a photo",
       [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"photos/1/a.jpg", "<!doctype html><script>x()</script>"}}}); },
       "photo the program would not take: photos/1/a.jpg (unsupported image type)"},
      {"photo cut short", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", plainDB}, {"photos/1/a.jpg", jpeg}}}); },
       "photo the program would not take: photos/1/a.jpg (photo cannot be read"},
      {"trigger that deletes cards",
       [&](const fs::path& p) {
         craft(p, {{{"kelvarinth.db", withCard("CREATE TRIGGER t AFTER UPDATE ON candidates BEGIN DELETE FROM candidates; END")}},
                   oneCardCounts});
       },
       "not one this program writes: trigger t is unknown"},
      {"our trigger's name with another body",
       [&](const fs::path& p) {
         // The name is one of the program's own, so comparing names would let it pass; the body
         // has to be compared too.
         craft(p, {{{"kelvarinth.db", withCard("DROP TRIGGER trg_search_insert; CREATE TRIGGER trg_search_insert AFTER INSERT ON "
                                               "candidates BEGIN DELETE FROM candidates WHERE id <> NEW.id; END")}},
                   oneCardCounts});
       },
       "not one this program writes: trigger trg_search_insert is defined otherwise"},
      {"trigger that renames cards when a meeting is added",
       [&](const fs::path& p) {
         craft(p, {{{"kelvarinth.db", dbBytes([](SQLite::Database& d) {
                      d.exec("CREATE TRIGGER rename AFTER INSERT ON meetings BEGIN UPDATE candidates SET first_name = 'x'; END");
                    })}}});
       },
       "trigger rename is unknown"},
      {"match_pairs without its keys",
       [&](const fs::path& p) {
         // Foreign keys are switched off so the table can be dropped and made again without its
         // keys. Its indexes are made again too, so that a missing index is not what gets
         // reported.
         craft(p, {{{"kelvarinth.db", dbBytes([](SQLite::Database& d) {
                      d.exec("PRAGMA foreign_keys = OFF; DROP TABLE match_pairs; CREATE TABLE match_pairs (id INTEGER, "
                             "candidate_a_id INTEGER, candidate_b_id INTEGER, low_id INTEGER, high_id INTEGER, status TEXT, "
                             "score INTEGER, reason TEXT, notes TEXT, created_at TEXT, updated_at TEXT);"
                             "CREATE INDEX idx_pairs_status ON match_pairs(status); CREATE INDEX idx_pairs_a ON "
                             "match_pairs(candidate_a_id); CREATE INDEX idx_pairs_b ON match_pairs(candidate_b_id)");
                    })}}});
       },
       // The pair history's key to match_pairs no longer resolves, so the migration refuses it first.
       "\"pair_events\" referencing \"match_pairs\""},
      {"an index of its own", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", dbBytes([](SQLite::Database& d) { d.exec("CREATE INDEX mine ON meetings(title)"); })}}}); },
       "index mine is unknown"},
      {"a view", [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", dbBytes([](SQLite::Database& d) { d.exec("CREATE VIEW v AS SELECT 1"); })}}}); },
       "view v is unknown"},
      {"card id of 2^63-1",
       [&](const fs::path& p) {
         craft(p, {{{"kelvarinth.db", withCard("UPDATE candidates SET id = 9223372036854775807")}}, oneCardCounts});
       },
       "an id in candidate"},
      {"next id near 2^63",
       [&](const fs::path& p) { craft(p, {{{"kelvarinth.db", dbBytes([](SQLite::Database& d) { d.exec("INSERT INTO sqlite_sequence VALUES('meetings', 9223372036854775000)"); })}}}); },
       "an id in meetings is out of range"},
      {"a note of 2 MB",
       [&](const fs::path& p) {
         craft(p, {{{"kelvarinth.db", withCard("UPDATE candidates SET shadchan_notes = hex(zeroblob(1000000))")}}, oneCardCounts});
       },
       "a text in candidates is longer than the program keeps"},
      {"pair status of nobody's",
       [&](const fs::path& p) {
         // The pair needs two cards, ids 1 and 2, and the counts are set to match, so that the
         // status is the one thing left to refuse.
         craft(p, {{{"kelvarinth.db", dbBytes([&](SQLite::Database& d) {
                      d.exec(oneCard);
                      d.exec(oneCard);
                      d.exec("INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, status, created_at, "
                             "updated_at) VALUES(1, 2, 1, 2, 'owned', 'c', 'u')");
                    })}},
                   [](Manifest& m) {
                     m.counts.cards = 2;
                     m.counts.pairs = 1;
                   }});
       },
       "unknown status \"owned\" in match_pairs"},
  };
  const std::string before = f.state();
  const auto entries = f.configEntries();
  RestoreOptions options = f.options();
  // Here the photo check is the program's own, unlike in the other tests, which leave it empty.
  options.checkPhoto = [](const fs::path& file) { photos::CheckPhotoFile(file); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = f.home.Root() / "in" / "hostile.zip";
    fs::create_directories(zip.parent_path());
    fs::remove(zip);
    c.make(zip);
    // Starts after the archive is made, so the memory for making it is not counted; Stage and
    // ReadInfo both are.
    const PeakMemory peak;
    try {
      Stage(f.layout, zip, options);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    ReadInfo(zip);
    if (kMemoryMeasurable) EXPECT_LT(peak.MiB(), 150);
    EXPECT_EQ(f.configEntries(), entries);
  }
  EXPECT_EQ(f.state(), before);
}

// Extraction holds one file open at a time: a backup of many photos restores under the
// usual limit of open files, here a quarter of it.
TEST(Restore, ABackupOfManyPhotosRestoresUnderALowLimitOfOpenFiles) {
  DataFolder f;
  const std::int64_t id = f.addCard("Many", 0);
  constexpr int kPhotos = 1500;
  for (int i = 0; i < kPhotos; ++i)
    spit(f.layout.Photos() / std::to_string(id) / (std::to_string(i) + ".jpg"), "\xFF\xD8\xFF photo " + std::to_string(i));
  // The recursive query counts i from 0 to 1499 and gives one row for each file written above,
  // from 0.jpg to 1499.jpg.
  f.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kPhotos - 1) +
         ") INSERT INTO candidate_photos(candidate_id, filename, sort_order) SELECT " + std::to_string(id) +
         ", i || '.jpg', i FROM n");
  const std::string atBackup = f.state();
  const Info b = f.backupNow();
  fs::remove_all(f.layout.Photos());

  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  rlimit low = before;
  // With 1500 photos, a file kept open for each would run out at 256. Just the soft limit is
  // lowered, so it can be raised again afterwards.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::string error;
  try {
    const Staged staged = Stage(f.layout, b.path, f.options());
    Swap(f.layout, staged, f.options());
    Finish(f.layout);
  } catch (const std::exception& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(error, "");
  EXPECT_EQ(f.state(), atBackup);
}

TEST(Restore, OnlyTheNewestThreeCopiesOfReplacedDataAreKept) {
  DataFolder f;
  f.seed();
  const Info b = f.backupNow();
  // Restores at 12:00 to 12:04, each pruning in Finish. After the fifth, the folders of 12:00 and
  // 12:01 are gone. The same archive serves each time, as a restore does not touch the backups
  // folder.
  for (int i = 0; i < 5; ++i) {
    RestoreOptions o = f.options();
    o.now = kDay + 12h + std::chrono::minutes(i);
    const Staged staged = Stage(f.layout, b.path, o);
    Swap(f.layout, staged, o);
    Finish(f.layout);
  }
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(f.layout.configDir))
    if (e.path().filename().string().starts_with("before-restore-")) kept.push_back(e.path().filename().string());
  std::ranges::sort(kept);
  EXPECT_EQ(kept, (std::vector<std::string>{"before-restore-2025-03-03-120200", "before-restore-2025-03-03-120300",
                                            "before-restore-2025-03-03-120400"}));
}

// The names Stage and Swap pass to the hook, in the order they are reached. A step renamed there
// fails both tests below, since the fault would then not fire.
const std::vector<std::string> kSteps = {"validate", "journal", "aside", "move-in", "moved"};

TEST(Restore, AFailureAtAnyStepPutsTheDataBackAsItWas) {
  for (const auto& failAt : kSteps) {
    SCOPED_TRACE(failAt);
    DataFolder f;
    f.seed();
    const Info b = f.backupNow();
    f.exec("DELETE FROM candidates WHERE id = 2");
    fs::remove(f.layout.configDir / kInstanceFile);  // absent before: must stay absent
    const std::string before = f.state();
    const auto entries = f.configEntries();
    // The steps aside and move-in are reported once per item, so the fault strikes at the first,
    // when the database alone has moved and the folder is half exchanged.
    auto fault = [&](std::string_view s) {
      if (s == failAt) throw Error("injected at " + failAt);
    };
    try {
      const Staged staged = Stage(f.layout, b.path, f.options(fault));
      // A failure at validate is cleaned up by Stage, which removes the staging folder; the later
      // ones by Swap through RollBack.
      Swap(f.layout, staged, f.options(fault));
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "injected at " + failAt);
    }
    EXPECT_EQ(f.state(), before);
    // The absent instance.id counts here: the backup holds one, so RollBack must remove it if it
    // was moved in.
    EXPECT_EQ(f.configEntries(), entries);
  }
}

TEST(Restore, AProgramKilledAtAnyStepFindsOldOrRestoredDataAtTheNextStart) {
  for (const auto& killAt : kSteps) {
    SCOPED_TRACE(killAt);
    DataFolder f;
    f.seed();
    const std::string restored = f.state();
    const Info b = f.backupNow();
    f.exec("DELETE FROM candidates WHERE id = 2");
    f.addCard("Dina", 2);
    const std::string old = f.state();

    const pid_t child = fork();
    if (child == 0) {
      // _exit ends the process without destructors or catch blocks, so nothing is rolled back, as
      // with a kill. Code 0 tells the parent that the step was reached.
      auto die = [&](std::string_view s) {
        if (s == killAt) _exit(0);
      };
      try {
        const Staged staged = Stage(f.layout, b.path, f.options(die));
        Swap(f.layout, staged, f.options(die));
      } catch (...) {
      }
      // Getting here means the step was not reached; _exit also keeps the child from running on
      // into the rest of the tests.
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The parent plays the next start. After validate there is just a staging folder to remove;
    // after journal, aside and move-in the swap is rolled back; after moved it is finished.
    const std::string did = Recover(f.layout);
    EXPECT_NE(did, "");
    // Once every restored file is in place the restore counts as done.
    EXPECT_EQ(f.state(), killAt == "moved" ? restored : old);
    EXPECT_FALSE(fs::exists(f.layout.configDir / "restore.journal"));
    EXPECT_FALSE(fs::exists(f.layout.configDir / "restore-staging"));
    EXPECT_EQ(Recover(f.layout), "");
  }
}

}  // namespace
}  // namespace kelvarinth::backup
