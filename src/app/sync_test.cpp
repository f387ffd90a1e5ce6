/*
 * Drives whole applications against a fake web service and checks both ends: what lands in the
 * database, settings file and log, and which requests the fake received. A Started puts the pieces
 * together; a test sets the fake's answers, calls the application, then reads the result. Answers
 * given with Set stay in force until replaced, while queued ones are used up first, one per
 * request. SyncNow pulls, merges and acknowledges before it returns, so its effects can be checked
 * at once; profile pushes and status reports leave through the outbox, so tests wait for drained()
 * before they look for them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "fake_web.hpp"
#include "photos/base64.hpp"
#include "syncweb/settings.hpp"
#include "recording_shell.hpp"
#include "images.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;
using fakes::Answer;
using nlohmann::json;

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
// A real picture, because downloaded photos are read whole before they are accepted. Tests also
// cut or pad it to make damaged ones.
const std::string kPNG = testsupport::SolidPng(2, 2, 10, 20, 30);

using testsupport::RecordingShell;

// Gives an empty string when the file cannot be opened, so callers that need the content must
// check for that first.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A started application whose web service and feed are the fake.
struct Started {
  // The callback runs before the application exists, so it can plant files for startup to find. An
  // empty key stands for a deployment that has none.
  explicit Started(std::string key = kKey, const std::function<void(const fs::path&)>& before = {}) {
    if (before) {
      // An output stream does not create missing folders; without this a planted file would
      // silently not be written.
      fs::create_directories(cfgDir());
      before(cfgDir());
    }
    app = std::make_unique<App>(shell, Deployment{fake.BaseURL(), key, fake.BaseURL() + "/ads/feed.php",
                                                  "https://site.example/ads/"});
    app->startup();
  }
  fs::path cfgDir() const { return home.ConfigHome() / "kelvarinth"; }
  // Reads the file afresh, so a check sees what was saved to disk and not what the application
  // holds in memory.
  syncweb::Settings fileSettings() const { return syncweb::LoadSettings(cfgDir(), "unused").settings; }

  // Prepares the answer but runs no pass. It serves all later pulls too, so calling SyncNow twice
  // merges the same profiles twice.
  void pull(const std::vector<json>& profiles, const std::string& serverTime = "2024-06-01 00:00:00") {
    fake.Set("GET", "/api/sync/pull.php", Answer::Json({{"ok", true}, {"serverTime", serverTime}, {"candidates", profiles}}));
  }
  // Read beside the application, so that no repair of the search screen changes the card.
  candidate::Candidate byExternal(const std::string& id) {
    auto db = store::Store::Open(cfgDir() / "kelvarinth.db");
    return candidate::Repo(*db).GetByExternalID(id);
  }
  // The condition is pasted into the SQL as it stands; "1" is true for every row and so counts all
  // cards.
  std::int64_t countWhere(const std::string& condition) {
    auto db = store::Store::Open(cfgDir() / "kelvarinth.db");
    return db->With([&](SQLite::Database& d) {
      return d.execAndGet("SELECT COUNT(*) FROM candidates WHERE " + condition).getInt64();
    });
  }
  // Joins the identifiers of all acknowledgements since the request log was last cleared, in
  // order. A profile acknowledged in two passes therefore appears twice.
  std::vector<std::string> acked() {
    std::vector<std::string> out;
    for (const auto& r : fake.RequestsTo("/api/sync/ack.php")) {
      const json body = r.Json();
      for (const auto& id : body.at("publicIds")) out.push_back(id);
    }
    return out;
  }

  // The order matters: members are destroyed in reverse, so the application goes first, while the
  // shell it logs to, the fake it calls and the home that holds its files still exist.
  testsupport::TempHome home;
  RecordingShell shell;
  fakes::FakeWeb fake;
  std::unique_ptr<App> app;
};

// Until the outbox is empty: its items delivered or refused for good.
bool drained(App& app) {
  // Gives up after 1000 waits of 10 ms, about ten seconds, so a stuck outbox fails the test and
  // does not hang it.
  for (int i = 0; i < 1000; ++i) {
    if (app.OutboxStatus()["waiting"] == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The result of a pass that reached its end. Comparing whole objects also proves that "stopped"
// and "notReached" are absent. The count is the sum because a profile ends in exactly one of the
// four groups: counts(2, 0, 0, 1) expects a count of 3.
json counts(std::int64_t imported, std::int64_t updated, std::int64_t skipped, std::int64_t errors) {
  return {{"ok", true},       {"imported", imported}, {"updated", updated}, {"skippedProfile", skipped},
          {"errors", errors}, {"count", imported + updated + skipped + errors}};
}

// An empty external identifier makes a card that exists only locally. Tests that need a pair
// change the gender of one side.
candidate::Candidate webCard(std::string externalID, std::string first, std::string last) {
  candidate::Candidate c;
  c.ExternalID = std::move(externalID);
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  c.Gender = "male";
  return c;
}

// The deployment's address replaces whatever the file says, its key fills in only for a blank one,
// and an unreadable file gives way to defaults with a logged error.
TEST(SyncStartup, SettingsFileIsRewrittenWithTheBuildsAddressAndKey) {
  struct Case {
    const char* name;
    std::string file;
    syncweb::Settings want;
    bool logged;
  };
  // The wanted address is left empty here, since the fake's address is known only once it runs;
  // the loop fills it in.
  const std::vector<Case> cases = {
      {"no file", "", {true, "", kKey, ""}, false},
      {"user's address", R"({"enabled":false,"baseUrl":"https://mine.example","apiKey":"","since":"m"})", {false, "", kKey, "m"}, false},
      {"blank key", R"({"apiKey":" \t "})", {true, "", kKey, ""}, false},
      {"own key stays", R"({"apiKey":"own"})", {true, "", "own", ""}, false},
      {"garbage", "{{{ not json", {true, "", kKey, ""}, true},
  };
  for (const auto& c : cases) {
    Started s(kKey, [&](const fs::path& dir) {
      // An empty text means that no file is made at all, which is a different case from a file
      // without content.
      if (!c.file.empty()) std::ofstream(dir / "sync.json") << c.file;
    });
    syncweb::Settings want = c.want;
    want.baseUrl = s.fake.BaseURL();
    EXPECT_EQ(s.fileSettings(), want) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat((s.cfgDir() / "sync.json").c_str(), &st), 0);
    // The file holds the API key, so nobody but its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto errors = s.shell.Errors();
    EXPECT_EQ(!errors.empty() && errors[0].starts_with("sync settings: "), c.logged) << c.name;
  }
}

TEST(SyncStartup, RequestsCarryTheInstallationIdentifier) {
  Started s;
  s.pull({});
  s.app->SyncNow();
  const std::string iid = slurp(s.cfgDir() / "instance.id");
  ASSERT_FALSE(iid.empty());
  // The file ends with a line break, which a header value cannot carry, so it is added back for
  // the comparison.
  EXPECT_EQ(s.fake.Requests().at(0).Header("x-instance-id") + "\n", iid);
  EXPECT_EQ(s.fake.Requests().at(0).Header("x-api-key"), kKey);
}

TEST(SyncSettingsOps, SaveKeepsTheKeyInEffectUnlessANewOneIsGivenAndGetHidesIt) {
  // The key has spaces around it on purpose: the saves below must find it trimmed, as "own".
  Started s(kKey, [](const fs::path& dir) { std::ofstream(dir / "sync.json") << R"({"apiKey":"  own  "})"; });
  s.app->SaveSyncSettings(syncweb::Settings{false, "https://elsewhere.example", "", ""});
  EXPECT_EQ(s.fileSettings(), (syncweb::Settings{false, s.fake.BaseURL(), "own", ""}));
  s.app->SaveSyncSettings(syncweb::Settings{false, "https://elsewhere.example", "  new-key ", ""});
  EXPECT_EQ(s.fileSettings(), (syncweb::Settings{false, s.fake.BaseURL(), "new-key", ""}));
  const syncweb::Settings shown = s.app->GetSyncSettings();
  EXPECT_FALSE(shown.enabled);
  EXPECT_EQ(shown.apiKey, "");
  // The last save turned synchronisation off, so SyncNow leaves at its first check, before it
  // looks at the key or sends anything.
  EXPECT_EQ(s.app->SyncNow(), (json{{"ok", true}, {"skipped", true}}));

  s.app->SaveSyncSettings(syncweb::Settings{true, "", "", "mark"});
  EXPECT_EQ(s.fileSettings(), (syncweb::Settings{true, s.fake.BaseURL(), "new-key", "mark"}));

  testsupport::TempHome home;
  RecordingShell shell;
  // This application never runs startup(): reading settings gives defaults with the deployment's
  // address and the key hidden, saving throws, and a pass is skipped.
  App unstarted(shell, Deployment{"https://d.example", kKey, "", ""});
  EXPECT_EQ(unstarted.GetSyncSettings(), (syncweb::Settings{true, "https://d.example", "", ""}));
  EXPECT_THROW(unstarted.SaveSyncSettings({}), Error);
  EXPECT_EQ(unstarted.SyncNow(), (json{{"ok", true}, {"skipped", true}}));
}

TEST(SyncNow, MissingKeyAndEmptyPull) {
  {
    // With neither a file nor a deployment key the key stays blank, and SyncNow refuses before its
    // pull.
    Started s("");
    EXPECT_EQ(s.app->SyncNow(), (json{{"ok", false}, {"error", "missing api key"}}));
    EXPECT_TRUE(s.fake.Requests().empty());
  }
  Started s;
  s.pull({}, "2024-06-01 12:00:00");
  EXPECT_EQ(s.app->SyncNow(), counts(0, 0, 0, 0));
  // SyncNow hands over its list of finished profiles even when it is empty; no request may come of
  // that.
  EXPECT_TRUE(s.fake.RequestsTo("/api/sync/ack.php").empty());
  EXPECT_EQ(s.fileSettings().since, "2024-06-01 12:00:00");
  s.pull({}, "");
  s.app->SyncNow();
  // The second pull carries the mark saved by the first, encoded for a query: the space becomes
  // "+" and the colons "%3A".
  EXPECT_EQ(s.fake.RequestsTo("/api/sync/pull.php").at(1).query, "since=2024-06-01+12%3A00%3A00");
  // An empty server time must not wipe the mark, or the next pull would start from the beginning.
  EXPECT_EQ(s.fileSettings().since, "2024-06-01 12:00:00");
}

// The statuses cover the mapping's branches: "deleted" becomes frozen, "married" stays, and
// "Active" matches no known word because case counts, so it falls through to the default, active.
TEST(SyncNow, ImportsNewProfiles) {
  Started s;
  s.pull({
      {{"publicId", "w1"}, {"firstName", "דוד"}, {"lastName", "כהן"}, {"email", "d@example.com"}, {"heightCm", 180},
       {"birthDate", "2000-01-01"}, {"status", "active"}, {"updatedAt", "2024-05-01T18:30:00+03:00"}},
      {{"publicId", "w2"}, {"status", "deleted"}, {"updatedAt", " someday "}},
      {{"publicId", "w3"}, {"status", "Active"}},
      {{"publicId", "w4"}, {"status", "married"}},
      {{"publicId", "  "}, {"firstName", "blank"}},
  });
  EXPECT_EQ(s.app->SyncNow(), counts(5, 0, 0, 0));
  EXPECT_EQ(s.acked(), (std::vector<std::string>{"w1", "w2", "w3", "w4", "  "}));

  const candidate::Candidate w1 = s.byExternal("w1");
  EXPECT_EQ(w1.FirstName, "דוד");
  EXPECT_EQ(w1.Email, "d@example.com");
  EXPECT_EQ(w1.HeightCM, 180);
  // The web profile brings no such value and copyProfile sets none; the save derives it from the
  // birth date, and 1 January 2000 falls in the Hebrew year 5760.
  EXPECT_EQ(w1.BirthHY, 5760);
  EXPECT_EQ(w1.SyncStatus, "from_web");
  EXPECT_EQ(w1.Status, "active");
  // 18:30 at +03:00 is 15:30 in UTC. The web's time is written after the card is saved, as the
  // save puts its own time on the card.
  EXPECT_EQ(w1.UpdatedAt, "2024-05-01 15:30:00");
  const candidate::Candidate w2 = s.byExternal("w2");
  EXPECT_EQ(w2.Status, "frozen");
  // A time that cannot be read is kept as text with its outer spaces removed, and the import still
  // succeeds.
  EXPECT_EQ(w2.UpdatedAt, "someday");
  EXPECT_EQ(s.byExternal("w3").Status, "active");
  EXPECT_EQ(s.byExternal("w4").Status, "married");

  // A blank public identifier never finds its card: every pass makes another.
  s.pull({{{"publicId", "  "}, {"firstName", "blank"}}});
  s.app->SyncNow();
  EXPECT_EQ(s.countWhere("first_name = 'blank'"), 2);
}

TEST(SyncNow, AProfileLikeALocalCardIsLoggedAndImportedApart) {
  Started s;
  candidate::Candidate local;
  local.FirstName = "\xD7\x93\xD7\x95\xD7\x93";  // דוד
  local.LastName = "\xD7\x9B\xD7\x94\xD7\x9F";   // כהן
  local.Phone = "050-123-4567";
  const std::int64_t localID = s.app->UpsertCandidate(local).ID;
  // The first profile matches although its last name has a trailing space and its phone an
  // international prefix: +972 50 1234567 is the same number as 050-123-4567. The second shares
  // just the phone, which is not enough for a note.
  s.pull({{{"publicId", "w9"}, {"firstName", local.FirstName}, {"lastName", local.LastName + " "},
           {"phone", "+972 50 1234567"}, {"status", "active"}},
          {{"publicId", "w10"}, {"firstName", "other"}, {"phone", "050-123-4567"}, {"status", "active"}}});
  EXPECT_EQ(s.app->SyncNow(), counts(2, 0, 0, 0));
  // The pattern fits both ways of writing the number, so it counts the local card and the two
  // imported ones.
  EXPECT_EQ(s.countWhere("phone LIKE '%50%123%4567'"), 3) << "nothing merged";
  std::vector<std::string> notes;
  for (const auto& m : s.shell.Infos()) {
    if (m.find("web profile") != std::string::npos) notes.push_back(m);
  }
  EXPECT_EQ(notes, std::vector<std::string>{"sync import: web profile w9 has the phone and name of local card #" +
                                            std::to_string(localID) + "; imported as a separate card"});
}

TEST(SyncNow, NewerLocalCardKeepsItsFieldsButTakesTheStatus) {
  Started s;
  s.pull({{{"publicId", "w1"}, {"firstName", "web"}, {"updatedAt", "2024-05-01 10:00:00"}}});
  s.app->SyncNow();
  candidate::Candidate local = s.byExternal("w1");
  local.FirstName = "local";
  local.ShadchanNotes = "notes";
  local = s.app->UpsertCandidate(local);  // saved now, long after the web's change

  s.pull({{{"publicId", "w1"}, {"firstName", "web2"}, {"status", "frozen"}, {"updatedAt", "2024-05-02 10:00:00"}}});
  EXPECT_EQ(s.app->SyncNow(), counts(0, 0, 1, 0));
  const candidate::Candidate kept = s.byExternal("w1");
  EXPECT_EQ(kept.FirstName, "local");
  EXPECT_EQ(kept.Status, "frozen");
  // The status is set without touching the card's time. Otherwise a mere status change would make
  // the card look freshly edited and hold off later web changes.
  EXPECT_EQ(kept.UpdatedAt, local.UpdatedAt);
  // A skipped profile is acknowledged too, as it has been dealt with; there is one entry for each
  // of the two passes.
  EXPECT_EQ(s.acked(), (std::vector<std::string>{"w1", "w1"}));

  // The web's time equal to the card's: the web wins, and the matchmaker's notes stay.
  s.pull({{{"publicId", "w1"}, {"firstName", "web3"}, {"updatedAt", kept.UpdatedAt}}});
  EXPECT_EQ(s.app->SyncNow(), counts(0, 1, 0, 0));
  const candidate::Candidate taken = s.byExternal("w1");
  EXPECT_EQ(taken.FirstName, "web3");
  // The notes are not among the fields copyProfile writes, and the merge starts from the existing
  // card, so they survive when the web wins.
  EXPECT_EQ(taken.ShadchanNotes, "notes");
  // A profile without a status counts as active, which ends the frozen state set by the previous
  // pass.
  EXPECT_EQ(taken.Status, "active");
}

TEST(SyncNow, AFailingMergeIsCountedAndTheOthersGoOn) {
  Started s;
  s.app->UpsertCandidate(webCard("", "first", "card"));
  // The database refuses one profile's card, as a full disk or a damaged row would.
  SQLite::Database db((s.cfgDir() / "kelvarinth.db").string(), SQLite::OPEN_READWRITE);
  // ABORT undoes just the refused insert and passes its text on as the error, so the test can
  // recognise its own failure in the log.
  db.exec("CREATE TRIGGER refuse BEFORE INSERT ON candidates WHEN NEW.external_id = 'bad' "
          "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  s.pull({{{"publicId", "ok1"}}, {{"publicId", "bad"}}, {{"publicId", "ok2"}}});
  EXPECT_EQ(s.app->SyncNow(), counts(2, 0, 0, 1));
  // The failed profile is missing here, so the service is not told that it was taken.
  EXPECT_EQ(s.acked(), (std::vector<std::string>{"ok1", "ok2"}));
  const auto errors = s.shell.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("sync apply: ")) << errors[0];
  EXPECT_NE(errors[0].find("refused by test"), std::string::npos) << errors[0];
  // The local card made at the start and the two profiles that went through.
  EXPECT_EQ(s.countWhere("1"), 3);
}

TEST(SyncNow, APullThatFailsChangesNothing) {
  Started s;
  // Lays down the card and the mark that every failing pull below must leave as they are.
  s.pull({{{"publicId", "w1"}, {"firstName", "a"}}}, "mark-1");
  s.app->SyncNow();
  struct Case {
    const char* name;
    Answer answer;
    std::string wantPart;
  };
  // In the last case the first profile is well formed and would rename the card to "b". It must
  // not be applied, because one bad member refuses the whole answer.
  const std::vector<Case> cases = {
      {"server error", Answer::Text("down for maintenance", 500), "pull failed: HTTP 500: down for maintenance"},
      {"not json", Answer::Text("<html>"), "parse error"},
      {"member of the wrong type",
       Answer::Json({{"serverTime", "mark-2"}, {"candidates", {{{"publicId", "w1"}, {"firstName", "b"}}, {{"heightCm", "1"}}}}}),
       "candidates[1].heightCm"},
  };
  for (const auto& c : cases) {
    s.fake.Set("GET", "/api/sync/pull.php", c.answer);
    try {
      // The error leaves SyncNow from the pull itself, before the merge loop, the acknowledgement
      // and the saving of the mark.
      s.app->SyncNow();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.wantPart), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(s.byExternal("w1").FirstName, "a") << c.name;
    EXPECT_EQ(s.fileSettings().since, "mark-1") << c.name;
  }
}

TEST(SyncNow, PhotosAreReplacedOnlyByPhotosThatArrived) {
  Started s;
  const std::string base = s.fake.BaseURL();
  s.fake.Set("GET", "/p/good.png", Answer::Text(kPNG));
  s.pull({{{"publicId", "w1"}}});
  s.app->SyncNow();
  const std::int64_t id = s.byExternal("w1").ID;
  s.app->AddCandidatePhotoBase64(id, "old.png", "data:image/png;base64," + photos::Base64Encode(kPNG));
  s.app->AddCandidatePhotoBase64(id, "old2.png", "data:image/png;base64," + photos::Base64Encode(kPNG));
  ASSERT_EQ(s.app->ListCandidatePhotos(id).size(), 2u);

  // An empty list leaves the photos alone.
  s.pull({{{"publicId", "w1"}, {"photos", json::array()}}});
  // With no addresses the photo import returns before it clears anything, while the profile still
  // counts as updated.
  EXPECT_EQ(s.app->SyncNow(), counts(0, 1, 0, 0));
  EXPECT_EQ(s.app->ListCandidatePhotos(id).size(), 2u);

  // Nothing usable arrives (a missing file, a relative address, an error page served as
  // 200, a file cut at the size limit, a picture cut short): the card is written and
  // acknowledged, keeps its old photos, and the log names the profile and the refused picture.
  s.fake.Set("GET", "/p/error.html", Answer::Text("<!doctype html><title>Service Unavailable</title>"));
  // 8u << 20 is 8,388,608 bytes, so the padding alone is one byte more than 8 MiB. The file opens
  // with genuine picture data, so its start gives no reason to refuse it.
  s.fake.Set("GET", "/p/huge.jpg", Answer::Text(kPNG + std::string((8u << 20) + 1, 'x')));
  // Losing the last 20 bytes leaves the beginning intact; only reading the picture to its end
  // shows the damage.
  s.fake.Set("GET", "/p/cut.png", Answer::Text(kPNG.substr(0, kPNG.size() - 20)));
  // Forgets the acknowledgements of the earlier passes, so that the check below sees this pass
  // alone.
  s.fake.ClearRequests();
  s.pull({{{"publicId", "w1"}, {"firstName", "new"}, {"photos", {{{"url", base + "/p/missing.png"}}, {{"url", "relative.png"}},
                                                                {{"url", base + "/p/error.html"}}, {{"url", base + "/p/huge.jpg"}},
                                                                {{"url", base + "/p/cut.png"}}}}}});
  EXPECT_EQ(s.app->SyncNow(), counts(0, 1, 0, 0));
  EXPECT_EQ(s.app->ListCandidatePhotos(id).size(), 2u);
  EXPECT_EQ(s.byExternal("w1").FirstName, "new");
  EXPECT_EQ(s.acked(), std::vector<std::string>{"w1"});
  ASSERT_FALSE(s.shell.Warnings().empty());
  // The summary is logged after all downloads have been tried, so it comes last; the refusals of
  // single pictures stand before it.
  EXPECT_NE(s.shell.Warnings().back().find("w1: no photo could be downloaded"), std::string::npos) << s.shell.Warnings().back();
  const auto& warnings = s.shell.Warnings();
  EXPECT_TRUE(std::ranges::any_of(warnings, [](const std::string& w) {
    return w.find("w1: refused") != std::string::npos && w.find("/p/cut.png") != std::string::npos &&
           w.find("photo cannot be read") != std::string::npos;
  }));

  // One of two arrives: it replaces the old ones.
  s.pull({{{"publicId", "w1"}, {"photos", {{{"url", base + "/p/missing.png"}}, {{"url", base + "/p/good.png"}}}}}});
  EXPECT_EQ(s.app->SyncNow(), counts(0, 1, 0, 0));
  const auto photos = s.app->ListCandidatePhotos(id);
  // Two old photos became one: a single good download is enough to clear the earlier set.
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_TRUE(photos[0].Filename.ends_with(".png")) << photos[0].Filename;
  EXPECT_EQ(s.fake.RequestsTo("/p/good.png").back().Header("x-api-key"), kKey);
  // Downloads wait on disk, in the photo folder's staging area, and never outlive the pass.
  EXPECT_TRUE(fs::is_empty(s.cfgDir() / "photos" / "staging"));
}

TEST(SyncNow, AProfileGivesAtMostThirtyPhotosAndItsIdentifierTrimmed) {
  Started s;
  s.fake.Set("GET", "/p/good.png", Answer::Text(kPNG));
  json photos = json::array();
  for (int i = 0; i < 35; ++i) photos.push_back({{"url", s.fake.BaseURL() + "/p/good.png"}});
  s.pull({{{"publicId", " P1 "}, {"photos", photos}}});
  EXPECT_EQ(s.app->SyncNow(), counts(1, 0, 0, 0));
  EXPECT_EQ(s.app->SyncNow(), counts(0, 1, 0, 0));  // found again, not made again
  EXPECT_EQ(s.countWhere("1"), 1);
  const candidate::Candidate card = s.byExternal("P1");
  EXPECT_EQ(card.ExternalID, "P1");
  EXPECT_EQ(s.app->ListCandidatePhotos(card.ID).size(), 30u);
  // Each of the two passes asks for 30 photos. Equal addresses are not merged, and photos already
  // stored are fetched again.
  EXPECT_EQ(s.fake.RequestsTo("/p/good.png").size(), 60u);
  EXPECT_EQ(s.acked(), (std::vector<std::string>{" P1 ", " P1 "}));  // as the service named it
  ASSERT_FALSE(s.shell.Warnings().empty());
  EXPECT_NE(s.shell.Warnings().back().find("P1: only the first 30 of 35 photos"), std::string::npos)
      << s.shell.Warnings().back();
}

// Waits for a condition that another thread brings about; fails after a generous time.
bool eventually(const std::function<bool()>& done) {
  // At most 3000 waits of 10 ms, about 30 seconds.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look, for a condition that came true during the last wait.
  return done();
}

TEST(SyncNow, ACallDuringAPassAnswersAtOnceThatItIsBusy) {
  Started s;
  json profiles = json::array();
  for (int i = 0; i < 5; ++i) profiles.push_back({{"publicId", "w" + std::to_string(i)}});
  Answer held = Answer::Json({{"ok", true}, {"candidates", profiles}});
  // A held answer is kept back until Release(), which freezes the pass inside its pull.
  held.held = true;
  s.fake.Set("GET", "/api/sync/pull.php", held);
  // The async policy forces a thread of its own; a deferred call would not start until get(), and
  // the wait below would fail.
  auto first = std::async(std::launch::async, [&] { return s.app->SyncNow(); });
  // The pass takes its lock before it pulls, so once the request has arrived the lock is certainly
  // held and the calls below must find it taken.
  ASSERT_TRUE(eventually([&] { return s.fake.RequestsTo("/api/sync/pull.php").size() == 1; }));
  // The first pass is held inside its pull; these must not wait for it.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.app->SyncNow(), (json{{"ok", true}, {"skipped", true}, {"busy", true}}));
  }
  // Other calls must still be answered while a pass is stuck on the network.
  EXPECT_EQ(s.app->AppInfo().at("version"), "1.0.7");
  // Must come before first.get(), which would otherwise wait for a pass that is itself waiting for
  // this answer.
  s.fake.Release();
  EXPECT_EQ(first.get(), counts(5, 0, 0, 0));
  EXPECT_EQ(s.fake.RequestsTo("/api/sync/pull.php").size(), 1u);
  EXPECT_EQ(s.app->SyncNow(), counts(0, 5, 0, 0));  // the lock is free again
  EXPECT_EQ(s.countWhere("1"), 5);
}

TEST(SyncNow, APassStopsAtItsTimeLimitAndAcknowledgesWhatItFinished) {
  Started s;
  // Long enough for the first profile to finish, short enough for the held photo to run into the
  // limit.
  s.app->SetSyncPassDeadline(std::chrono::seconds(3));
  Answer slowPhoto = Answer::Text(kPNG);
  slowPhoto.held = true;
  s.fake.Set("GET", "/p/slow.png", slowPhoto);
  s.pull({{{"publicId", "quick"}},
          {{"publicId", "slow"}, {"photos", {{{"url", s.fake.BaseURL() + "/p/slow.png"}}}}},
          {{"publicId", "later"}}},
         "2024-07-01 00:00:00");
  // The photo's time-out is whatever is left of the pass, so its failure falls at the deadline and
  // ends the pass; it is not taken for an ordinary failed download.
  const json result = s.app->SyncNow();
  EXPECT_EQ(result["imported"], 1);  // "slow" was not finished: it counts with the rest
  EXPECT_EQ(result["stopped"], true);
  // The pass stops at index 1 of 3 profiles, and 3 - 1 = 2 counts the unfinished one as well. The
  // card of "slow" is already written by then, since photos come after the save.
  EXPECT_EQ(result["notReached"], 2);
  EXPECT_EQ(result["count"], 3);
  EXPECT_EQ(s.acked(), std::vector<std::string>{"quick"});
  EXPECT_EQ(s.fileSettings().since, "") << "the mark stays, so the rest come again";
  EXPECT_EQ(s.countWhere("external_id='later'"), 0);
  s.fake.Release();
}

TEST(WebPush, SavingAWebCardSendsItsProfile) {
  Started s;
  s.fake.Set("POST", "/api/sync/push.php", Answer::Json({{"ok", true}}));
  s.app->UpsertCandidate(webCard("", "local", "only"));
  // A card without an external identifier is unknown to the web, so saving it sends nothing.
  EXPECT_TRUE(s.fake.Requests().empty());

  candidate::Candidate c = webCard("w1", "דוד", "");
  c.Email = "secret@example.com";
  c.PrivateNotes = "private";
  c.HeightCM = 175;
  const candidate::Candidate saved = s.app->UpsertCandidate(c);
  ASSERT_TRUE(drained(*s.app));
  const json sent = s.fake.RequestsTo("/api/sync/push.php").at(0).Json();
  // The exact number of members makes a newly added field fail here until someone decides that it
  // may leave this computer.
  EXPECT_EQ(sent.size(), 37u);
  EXPECT_FALSE(sent.contains("email"));
  EXPECT_FALSE(sent.contains("privateNotes"));
  EXPECT_FALSE(sent.contains("status"));
  EXPECT_EQ(sent["publicId"], "w1");
  EXPECT_EQ(sent["heightCm"], 175);
  // An empty field is sent as an empty text and not left out, so that clearing it here can reach
  // the web.
  EXPECT_EQ(sent["lastName"], "");
  EXPECT_EQ(sent["updatedAt"], saved.UpdatedAt);
  EXPECT_EQ(sent["clientUpdatedAt"], saved.UpdatedAt);

  // A 409 says the web's profile is newer. The push is given up and not repeated, and the local
  // save stands.
  s.fake.Set("POST", "/api/sync/push.php", Answer::Text("newer", 409));
  c.ID = saved.ID;
  c.FirstName = "changed";
  EXPECT_EQ(s.app->UpsertCandidate(c).FirstName, "changed");
  ASSERT_TRUE(drained(*s.app));
  EXPECT_EQ(s.shell.Errors().back(), "web push: remote profile is newer");
}

TEST(WebLocks, StartMeetingsLocksWebCards) {
  Started s;
  const auto a = s.app->UpsertCandidate(webCard("wa", "Avi", "Levi")).ID;
  auto girl = webCard("wb", "Dina", "Cohen");
  girl.Gender = "female";
  const auto b = s.app->UpsertCandidate(girl).ID;
  auto localGirl = webCard("", "Rut", "Local");
  localGirl.Gender = "female";
  const auto l = s.app->UpsertCandidate(localGirl).ID;
  // Saving the web cards has queued pushes; they must be gone before the log is cleared, or they
  // would mix with the lock requests.
  ASSERT_TRUE(drained(*s.app));
  s.fake.ClearRequests();

  // The second card is held elsewhere: the first is released and nothing is kept.
  s.fake.Queue("POST", "/api/sync/lock.php", Answer::Json({{"ok", true}}));
  // Queued answers are used in order: the first card's lock is granted, the second card's is
  // refused.
  s.fake.Queue("POST", "/api/sync/lock.php", Answer::Text("held", 409));
  s.fake.Set("POST", "/api/sync/status.php", Answer::Json({{"ok", true}}));
  try {
    s.app->StartMeetings(a, b, 80);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Dina Cohen כבר נעול אצל שדכן אחר באתר");
  }
  ASSERT_TRUE(drained(*s.app)) << "the release goes out from the outbox";
  const auto locks = s.fake.RequestsTo("/api/sync/lock.php");
  ASSERT_EQ(locks.size(), 2u);
  // StartMeetings threw and so returned no pair; the first lock request is where the identifier
  // can be learned. The second lock and the release must name the same one.
  const std::string pairID = locks[0].Json()["pairId"];
  EXPECT_EQ(locks[0].Json(), (json{{"pairId", pairID}, {"partnerPublicId", "wb"}, {"publicId", "wa"}}));
  EXPECT_EQ(locks[1].Json(), (json{{"pairId", pairID}, {"partnerPublicId", "wa"}, {"publicId", "wb"}}));
  const auto releases = s.fake.RequestsTo("/api/sync/status.php");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].Json(), (json{{"pairId", pairID}, {"publicId", "wa"}, {"status", "active"}}));
  EXPECT_TRUE(s.app->ListActivePairs().empty());
  EXPECT_EQ(s.app->GetCandidate(a).Status, "active");

  // A web card with a local one: one lock, with an empty partner.
  s.fake.ClearRequests();
  s.fake.Set("POST", "/api/sync/lock.php", Answer::Json({{"ok", true}}));
  const pairs::Pair p = s.app->StartMeetings(a, l, 70);
  // The local card needs no lock on the web, so one request is all that goes out.
  ASSERT_EQ(s.fake.Requests().size(), 1u);
  EXPECT_EQ(s.fake.Requests()[0].Json(),
            (json{{"pairId", std::to_string(p.ID)}, {"partnerPublicId", ""}, {"publicId", "wa"}}));
  EXPECT_EQ(s.app->GetCandidate(a).Status, "in_meetings");
}

TEST(WebLocks, UnreachableServiceFailsStartMeetings) {
  Started s;
  const auto a = s.app->UpsertCandidate(webCard("wa", "Avi", "Levi")).ID;
  auto girl = webCard("", "Rut", "Local");
  girl.Gender = "female";
  const auto b = s.app->UpsertCandidate(girl).ID;
  std::string closed;
  {
    // The inner scope ends this fake at once, leaving an address that was just valid and where
    // nothing listens any more.
    fakes::FakeWeb gone;
    closed = gone.BaseURL();
  }
  // The same cards, with the service at an address where nobody answers.
  App app(s.shell, Deployment{closed, kKey, "", ""});
  // The second application opens the same home, so it finds the cards saved through the first.
  app.startup();
  try {
    app.StartMeetings(a, b, 50);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("POST \"" + closed + "/api/sync/lock.php\": ")) << e.what();
  }
  // The failed lock must leave no half-started pair behind.
  EXPECT_TRUE(app.ListActivePairs().empty());
}

TEST(WebStatus, PairOutcomesReachBothWebCards) {
  Started s;
  const auto a = s.app->UpsertCandidate(webCard("wa", "Avi", "Levi")).ID;
  auto girl = webCard("wb", "Dina", "Cohen");
  girl.Gender = "female";
  const auto b = s.app->UpsertCandidate(girl).ID;
  s.fake.Set("POST", "/api/sync/lock.php", Answer::Json({{"ok", true}}));
  const pairs::Pair p = s.app->StartMeetings(a, b, 90);
  // Drops the lock requests, so that what follows is about statuses alone.
  s.fake.ClearRequests();

  // A failed status is sent again, before the next one: the service sees them in order.
  s.fake.Queue("POST", "/api/sync/status.php", Answer::Text("oops", 500));
  s.fake.Set("POST", "/api/sync/status.php", Answer::Json({{"ok", true}}));
  s.app->MarkInterested(p.ID);
  // The local status changes straight away and does not wait for the web to hear of it.
  EXPECT_EQ(s.app->GetCandidate(a).Status, "engaged");
  ASSERT_TRUE(drained(*s.app));
  const auto sent = s.fake.RequestsTo("/api/sync/status.php");
  // Three requests for two cards: the failed one for "wa", its repeat, then "wb".
  ASSERT_EQ(sent.size(), 3u);
  const json engagedA{{"pairId", std::to_string(p.ID)}, {"publicId", "wa"}, {"status", "engaged"}};
  EXPECT_EQ(sent[0].Json(), engagedA);
  EXPECT_EQ(sent[1].Json(), engagedA);
  EXPECT_EQ(sent[2].Json(), (json{{"pairId", std::to_string(p.ID)}, {"publicId", "wb"}, {"status", "engaged"}}));
  EXPECT_EQ(s.shell.Errors().back(), "web status: status failed: HTTP 500: oops");

  s.fake.ClearRequests();
  s.app->DropPair(p.ID);
  ASSERT_TRUE(drained(*s.app));
  for (const auto& r : s.fake.RequestsTo("/api/sync/status.php")) EXPECT_EQ(r.Json()["status"], "active");
  // The loop above would also pass on an empty list, so the number of reports is checked
  // separately.
  EXPECT_EQ(s.fake.RequestsTo("/api/sync/status.php").size(), 2u);
}

TEST(FetchAds, ReadsTheFeedWithTheInstallationIdentifier) {
  Started s;
  // The feed's names are Hebrew and come back as "image" and "title". The picture's name is joined
  // to the deployment's picture address, and the missing link becomes an empty text.
  s.fake.Set("GET", "/ads/feed.php", Answer::Json({{"פרסומות", {{{"תמונה", "a.png"}, {"כותרת", "t"}}}}}));
  const json got = s.app->FetchAds();
  EXPECT_EQ(got["items"], json::parse(R"([{"image": "https://site.example/ads/a.png", "link": "", "title": "t"}])"));
  // The feed gives no interval, so this is the default.
  EXPECT_EQ(got["intervalMinutes"], 5);
  std::string iid = slurp(s.cfgDir() / "instance.id");
  // Takes off the line break that ends the file, which the query does not contain.
  iid.pop_back();
  EXPECT_EQ(s.fake.RequestsTo("/ads/feed.php").at(0).query, "app=kelvarinth&iid=" + iid + "&ver=1.0.7");
  s.fake.Set("GET", "/ads/feed.php", Answer::Text("", 503));
  EXPECT_THROW(s.app->FetchAds(), Error);
}

}  // namespace
}  // namespace kelvarinth::app
