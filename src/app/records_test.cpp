/*
 * Runs a real App on a temporary home folder and checks how it keeps cards, their photos and their
 * statuses together. Started builds the App and, when asked, starts it; tests that need a broken
 * start spoil the folder first and call startup themselves. Most checks go through the App's own
 * methods, while pairs are written straight to the database so that a search finds statuses to
 * repair. Errors reported during startup are read back from the recording shell.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/app.hpp"
#include "photos/base64.hpp"
#include "photos/display.hpp"
#include "typeset/image_codecs.hpp"
#include "recording_shell.hpp"
#include "images.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;

using testsupport::RecordingShell;

const std::string kPNG = testsupport::SolidPng(2, 2, 10, 20, 30);

// The order of the members matters: home comes first, so the temporary folder stands before the
// App is built and outlives it. A default-built Started leaves the App unstarted, which gives a
// test time to spoil the folder or the environment.
struct Started {
  testsupport::TempHome home;
  RecordingShell shell;
  App app{shell, DefaultDeployment()};
  fs::path photosDir() const { return home.ConfigHome() / "kelvarinth" / "photos"; }
  Started() = default;
  explicit Started(bool start) {
    if (start) app.startup();
  }
};

candidate::Candidate card(std::string first, std::string last, std::string status = "") {
  candidate::Candidate c;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  c.Status = std::move(status);
  return c;
}

// Writes the row past the pair workflow, so the cards keep their old statuses and disagree with
// the pair until a search repairs them. The time columns get 'x' because the tests here do not
// look at them.
std::int64_t insertPair(store::Store& db, std::int64_t a, std::int64_t b, const char* status) {
  return db.With([&](SQLite::Database& d) {
    SQLite::Statement q(d,
                        "INSERT INTO match_pairs(candidate_a_id, candidate_b_id, low_id, high_id, status, created_at, "
                        "updated_at) VALUES(?, ?, ?, ?, ?, 'x', 'x')");
    q.bind(1, a);
    q.bind(2, b);
    // low_id and high_id hold the same two ids in order: a = 5 and b = 2 are stored as low 2 and
    // high 5.
    q.bind(3, std::min(a, b));
    q.bind(4, std::max(a, b));
    q.bind(5, status);
    q.exec();
    return d.getLastInsertRowid();
  });
}

TEST(AppRecordsTest, SingleCardsCarryAPhotoList) {
  Started s(true);
  ASSERT_TRUE(s.shell.Errors().empty());
  const auto saved = s.app.UpsertCandidate(card("Dina", "Cohen"));
  // attachPhotos puts in an empty list before it reads, so a card without photos has a list with
  // nothing in it, not a missing one.
  ASSERT_TRUE(saved.Photos.has_value());
  EXPECT_TRUE(saved.Photos->empty());
  // The upload is called x.bmp but the stored name must end in .png: the extension is not taken
  // from the given name.
  s.app.AddCandidatePhotoBase64(saved.ID, "x.bmp", "data:image/png;base64," + photos::Base64Encode(kPNG));
  const auto got = s.app.GetCandidate(saved.ID);
  ASSERT_EQ(got.Photos->size(), 1u);
  EXPECT_EQ(got.Photos->at(0).DataURL, "") << "the page fetches photos by address";
  EXPECT_TRUE(got.Photos->at(0).Filename.ends_with(".png"));
  EXPECT_EQ(s.app.ListCandidatePhotos(saved.ID).size(), 1u);
}

TEST(AppRecordsTest, ThePageGetsPhotosAsDisplayCopiesByAddress) {
  Started s(true);
  const auto id = s.app.UpsertCandidate(card("Dina", "Cohen")).ID;
  typeset::Raster big;
  // Larger than both display sizes, so each copy has to be scaled down: the long edge of 2000
  // becomes 320 for the tile and 1600 for the viewer.
  big.width = 2000;
  big.height = 1500;
  big.argb.assign(2000u * 1500u, 0xff336699);
  const std::string jpeg = typeset::EncodeJpeg(big, 90);
  const auto added = s.app.AddCandidatePhotoBase64(id, "a.jpg", photos::Base64Encode(jpeg));
  EXPECT_EQ(added.DataURL, "") << "the answer carries no picture";
  // A picture that cannot be decoded never gets this far now: uploads decode it first.

  struct Case {
    std::int64_t photo;
    std::string size;
    int longEdge;  // 0: nothing to show
  } const cases[] = {{added.ID, "tile", 320}, {added.ID, "viewer", 1600}, {added.ID, "original", 0},
                     {added.ID, "../a", 0},   {4242, "tile", 0}};
  // "original" and "../a" name no display size, and 4242 is no stored photo; all three must give
  // an empty answer, not an exception.
  for (const Case& c : cases) {
    const auto file = s.app.PhotoForPage(c.photo, c.size);
    ASSERT_EQ(file.has_value(), c.longEdge > 0) << c.photo << "/" << c.size;
    if (!file) continue;
    EXPECT_EQ(file->mediaType, "image/jpeg");
    std::ifstream in(file->path, std::ios::binary);
    // Measures the bytes of the file the page would load, so a wrong path or an unscaled copy
    // fails here.
    const auto size = photos::DisplayCopySize(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(size);
    EXPECT_EQ(std::max(size->width, size->height), c.longEdge) << c.size;
  }
}

TEST(AppRecordsTest, PhotoTextsThatDoNotDecodeStoreNothing) {
  Started s(true);
  const auto id = s.app.UpsertCandidate(card("A", "B")).ID;
  struct Case {
    std::string text;
    const char* error;
  };
  // The byte in the message counts from where decoding starts. In the first case the prefix up to
  // the comma is cut, so the first "@" is byte 0; in the second the space after "not" is byte 3;
  // in the last nothing is cut and the colon after "data" is byte 4. The empty text decodes
  // without error and is refused for having no bytes.
  const Case cases[] = {
      {"data:image/png;base64,@@@@", "illegal base64 data at input byte 0"},
      {"not base64 at all", "illegal base64 data at input byte 3"},
      {"", "empty photo"},
      {"data:text/plain,aGVsbG8gd29ybGQh", "illegal base64 data at input byte 4"},  // no "base64": whole text
  };
  for (const auto& c : cases) {
    try {
      s.app.AddCandidatePhotoBase64(id, "a.png", c.text);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
  EXPECT_TRUE(s.app.ListCandidatePhotos(id).empty());
}

TEST(AppRecordsTest, DeleteCandidateRemovesRowThenPhotoFilesAndKeepsTheFolder) {
  Started s(true);
  const auto id = s.app.UpsertCandidate(card("A", "B")).ID;
  const auto photo = s.app.AddCandidatePhotoBase64(id, "a.png", photos::Base64Encode(kPNG));
  // Photos lie in a folder named by the card's id. Deleting the card takes the files listed for it
  // but leaves that folder.
  const fs::path folder = s.photosDir() / std::to_string(id);
  ASSERT_TRUE(fs::exists(folder / photo.Filename));
  s.app.DeleteCandidate(id);
  EXPECT_THROW(s.app.GetCandidate(id), NotFound);
  EXPECT_FALSE(fs::exists(folder / photo.Filename));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(AppRecordsTest, ADeleteThatFailsKeepsTheCardWhole) {
  Started s(true);
  const auto id = s.app.UpsertCandidate(card("A", "B")).ID;
  const auto photo = s.app.AddCandidatePhotoBase64(id, "a.png", photos::Base64Encode(kPNG));
  // Another writer holds the file: the delete fails after the busy time-out.
  SQLite::Database other((s.home.ConfigHome() / "kelvarinth" / "kelvarinth.db").string(), SQLite::OPEN_READWRITE);
  // The second connection keeps the write lock, so the App cannot delete the row. The exception
  // leaves DeleteCandidate before it reaches RemoveFiles, which is why the picture must still be
  // on disk.
  other.exec("BEGIN EXCLUSIVE");
  EXPECT_THROW(s.app.DeleteCandidate(id), Error);
  // Gives the lock back first, so the checks below see what the failed delete left and do not run
  // into the lock themselves.
  other.exec("ROLLBACK");
  EXPECT_EQ(s.app.GetCandidate(id).Photos->size(), 1u);
  EXPECT_TRUE(fs::exists(s.home.ConfigHome() / "kelvarinth" / "photos" / std::to_string(id) / photo.Filename));
}

TEST(AppRecordsTest, SearchRepairsStatusesFromThePairs) {
  Started s(true);
  const auto a = s.app.UpsertCandidate(card("Avi", "A")).ID;                    // active, in meetings with b
  const auto b = s.app.UpsertCandidate(card("", "", "in_meetings")).ID;         // nameless partner
  const auto c = s.app.UpsertCandidate(card("Chana", "C", "in_meetings")).ID;   // in no pair
  const auto d = s.app.UpsertCandidate(card("Dina", "D", "frozen")).ID;         // frozen, wedding set with e
  const auto e = s.app.UpsertCandidate(card("Eli", "E", "active")).ID;
  const auto f = s.app.UpsertCandidate(card("Fruma", "F", "engaged")).ID;       // pair only rejected
  const auto g = s.app.UpsertCandidate(card("Gad", "G", "married")).ID;
  // A second store on the same database file, opened beside the running App, since the App's own
  // calls would set the card statuses along with the pair.
  auto openStore = store::Store::Open(s.home.ConfigHome() / "kelvarinth" / "kelvarinth.db");
  insertPair(*openStore, a, b, "in_meetings");
  // Here the first card has the larger id, so the repair is also tried on a pair whose low and
  // high ids are swapped against its a and b.
  insertPair(*openStore, e, d, "interested");
  insertPair(*openStore, f, g, "rejected");

  struct Want {
    std::int64_t id;
    const char* status;
    std::int64_t partner;
    const char* partnerName;
    const char* pairStatus;
  };
  // What statusByPairs makes of each card: an "interested" pair gives "engaged" (e), a taken
  // status without a running pair falls back to "active" (c and f), and frozen or married stays (d
  // and g). The frozen card still shows its partner, because partner fields are filled in whatever
  // the status.
  const Want want[] = {
      {a, "in_meetings", b, "#" /* filled below */, "in_meetings"},
      {b, "in_meetings", a, "Avi A", "in_meetings"},
      {c, "active", 0, "", ""},
      {d, "frozen", e, "Eli E", "interested"},
      {e, "engaged", d, "Dina D", "interested"},
      {f, "active", 0, "", ""},
      {g, "married", 0, "", ""},
  };
  // A page at a time (three pages of three): the page's rows carry the same repair.
  auto paged = [&] {
    std::vector<candidate::Candidate> all;
    for (std::int64_t offset = 0; offset < 9; offset += 3) {
      candidate::SearchFilter f;
      f.Page = candidate::SearchPage{.Limit = 3, .Offset = offset, .SortBy = "status", .WithTotal = true};
      // The first call repairs all seven rows, not just the three it returns, so the later pages
      // are sorted on the same statuses.
      auto page = s.app.SearchCandidatesPage(f);
      // The total is taken before the page is cut: the pages hold 3, 3 and 1 cards, and each
      // reports 7.
      EXPECT_EQ(page.total, 7);
      all.insert(all.end(), page.rows.begin(), page.rows.end());
    }
    return all;
  };
  // The first search repairs, the later ones find the repaired rows stored.
  for (int round = 0; round < 3; ++round) {
    const auto list = round == 0 ? paged() : s.app.SearchCandidates({});
    ASSERT_EQ(list.size(), 7u);
    for (const auto& w : want) {
      const auto it = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.ID == w.id; });
      ASSERT_NE(it, list.end());
      EXPECT_EQ(it->Status, w.status) << it->FirstName;
      // GetCandidate does no repair of its own, so this proves that the search wrote the new
      // status to the database.
      EXPECT_EQ(s.app.GetCandidate(w.id).Status, w.status) << it->FirstName;
      EXPECT_EQ(it->MatchPartnerID, w.partner) << it->FirstName;
      // The partner b has no name, so "#" and its id stand in for it; the id is known only at run
      // time and cannot be in the table above.
      const std::string name = w.id == a ? "#" + std::to_string(b) : w.partnerName;
      EXPECT_EQ(it->MatchPartnerName, name) << it->FirstName;
      EXPECT_EQ(it->MatchPairStatus, w.pairStatus) << it->FirstName;
    }
  }
}

TEST(AppRecordsTest, StatusOperations) {
  Started s(true);
  const auto id = s.app.UpsertCandidate(card("A", "B")).ID;
  s.app.FreezeCandidate(id);
  EXPECT_EQ(s.app.GetCandidate(id).Status, "frozen");
  s.app.UnfreezeCandidate(id);
  EXPECT_EQ(s.app.GetCandidate(id).Status, "active");
  // A status outside the known words is stored as given.
  s.app.SetCandidateStatus(id, "on holiday");
  EXPECT_EQ(s.app.GetCandidate(id).Status, "on holiday");
}

TEST(AppRecordsTest, WithoutAPhotoFolderCardsStillWork) {
  Started s;
  // startup has not run yet, so the parent folder must be made here. The plain file then takes the
  // name the photo folder needs, and startup reports one error and carries on without photos.
  fs::create_directories(s.photosDir().parent_path());
  std::ofstream(s.photosDir()) << "a file where the folder should be";
  s.app.startup();
  ASSERT_EQ(s.shell.Errors().size(), 1u);
  EXPECT_TRUE(s.shell.Errors()[0].starts_with("photos: ")) << s.shell.Errors()[0];
  const auto saved = s.app.UpsertCandidate(card("A", "B"));
  EXPECT_TRUE(saved.Photos.has_value() && saved.Photos->empty());
  EXPECT_TRUE(s.app.ListCandidatePhotos(saved.ID).empty());
  // The plus sign turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one list.
  for (auto op : {+[](App& a) { a.AddCandidatePhotoBase64(1, "a.png", "AAAA"); },
                  +[](App& a) { a.DeleteCandidatePhoto(1); }}) {
    try {
      op(s.app);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "photos not available");
    }
  }
  // With no photo store, DeleteCandidate skips the file names and the file removal and still
  // deletes the row.
  EXPECT_NO_THROW(s.app.DeleteCandidate(saved.ID));
}

TEST(AppRecordsTest, WithoutADatabaseOperationsFailWithAMessage) {
  Started s;
  // No folder can be made below /dev/null, so the database cannot be opened. This has to be set
  // before startup runs.
  setenv("XDG_CONFIG_HOME", "/dev/null/nowhere", 1);  // TempHome restores it
  s.app.startup();
  ASSERT_EQ(s.shell.Errors().size(), 1u);
  try {
    s.app.SearchCandidates({});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "database not available");
  }
  EXPECT_THROW(s.app.GetCandidate(1), Error);
  // Listing photos answers with an empty list where the card calls throw, because it checks for
  // the photo store and not for the database.
  EXPECT_TRUE(s.app.ListCandidatePhotos(1).empty());
  EXPECT_EQ(s.app.HebrewFromDate("2000-01-01"), "כ״ג בטֵבֵת ה'תש״ס");  // needs no database
  // The trailing "x" is ignored and the day runs over: February 2000 has 29 days, so the 31st
  // lands two days later, on 2 March. The next date is not written year first and gives an empty
  // text.
  EXPECT_EQ(s.app.HebrewFromDate("2000-02-31x"), "כ״ה באַדָר א׳ ה'תש״ס");  // 2 March 2000
  EXPECT_EQ(s.app.HebrewFromDate("01/01/2000"), "");
}

}  // namespace
}  // namespace kelvarinth::app
