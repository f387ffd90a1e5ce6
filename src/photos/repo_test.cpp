/*
 * Runs Repo against a real database and folder in a temporary home and compares three things: what
 * it returns, what the rows say and which files are on disk. PhotoDB gives each test that uses it
 * its own store, one card and a clock that moves by itself. Refused photos are tested as closely
 * as accepted ones, because they must leave neither a row nor a file. Error texts are compared
 * too, by prefix where the decoder adds its own reason.
 */
#include "photos/repo.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "photos/base64.hpp"
#include "photos/image_type.hpp"
#include "images.hpp"
#include "temp_home.hpp"

namespace kelvarinth::photos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPNG = testsupport::SolidPng(3, 2, 200, 40, 40);
const std::string kJPEG = testsupport::SolidJpeg(3, 2, 40, 40, 200);

// The order of the members matters: they are initialised from top to bottom, so the home must
// exist before the database, the database and clock before repo, and the database before addCard
// is called.
struct PhotoDB {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::June / 1 / 2025} + 1ns;
  // Each reading is 1 ns later than the last, so photos stored in quick succession get different
  // file names.
  Repo repo{*db, home.Root(), [this] { return now += 1ns; }};
  std::int64_t card = addCard();

  std::int64_t addCard() {
    return db->With([](SQLite::Database& d) {
      d.exec("INSERT INTO candidates(created_at, updated_at) VALUES('x', 'x')");
      return d.getLastInsertRowid();
    });
  }
  std::string read(const Photo& p) {
    std::ifstream in(repo.AbsolutePath(p.CandidateID, p.Filename), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<fs::path> files(std::int64_t id) {
    std::vector<fs::path> out;
    // The iterator throws when the folder does not exist, so an empty result also proves that the
    // folder is still there.
    for (const auto& e : fs::directory_iterator(repo.RootDir() / std::to_string(id))) out.push_back(e.path());
    return out;
  }
};

// Whatever the name says, only bytes that decode whole as a known kind are stored: a web
// page named x.jpg would otherwise be served back to the page as a picture.
TEST(PhotoRepoTest, OnlyBytesThatDecodeAsAKnownKindAreStoredAndTheyDecideTheKind) {
  PhotoDB t;
  struct Case {
    std::string name, bytes;
    const char* ext;    // nullptr: refused with `error` (a prefix)
    const char* media;
    const char* error = "";
  };
  // The first two names contradict their bytes on purpose. The cut and header cases start with a
  // valid signature and so get past sniffImage, leaving the full decode to refuse them.
  const Case cases[] = {
      {"x.bmp", kPNG, ".png", "image/png"},
      {"x.gif", kJPEG, ".jpg", "image/jpeg"},
      {"scan.JPEG", std::string(40, 'z'), nullptr, nullptr, "unsupported image type"},
      {"x.jpg", "<!doctype html><script>alert(1)</script>", nullptr, nullptr, "unsupported image type"},
      {"tiny.webp", kPNG.substr(0, 10), nullptr, nullptr, "unsupported image type"},
      {"cut.jpg", kJPEG.substr(0, kJPEG.size() / 2), nullptr, nullptr, "photo cannot be read: "},
      {"cut.png", kPNG.substr(0, kPNG.size() - 20), nullptr, nullptr, "photo cannot be read: "},
      {"header.png", kPNG.substr(0, 16) + std::string(64, '\x01'), nullptr, nullptr, "photo cannot be read: "},
      {"header.gif", "GIF89a" + std::string(40, '\0'), nullptr, nullptr, "photo cannot be read: "},
      {"header.webp", std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(24, '\x03'), nullptr, nullptr,
       "photo cannot be read: "},
  };
  for (const auto& c : cases) {
    if (c.ext == nullptr) {
      try {
        t.repo.Add(t.card, c.name, c.bytes);
        ADD_FAILURE() << c.name;
      } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << c.name << ": " << e.what();
      }
      continue;
    }
    const Photo p = t.repo.Add(t.card, c.name, c.bytes);
    EXPECT_TRUE(p.Filename.ends_with(c.ext)) << c.name << " → " << p.Filename;
    // Nanoseconds since 1970 have 19 digits for a date in 2025.
    EXPECT_EQ(p.Filename.size(), 19 + std::string(c.ext).size()) << "nanoseconds, then the extension";
    EXPECT_EQ(p.DataURL, std::string("data:") + c.media + ";base64," + Base64Encode(c.bytes));
  }
  // Two cases are accepted, so two files must be there.
  EXPECT_EQ(t.files(t.card).size(), 2u) << "a refused photo leaves no file";
}

TEST(PhotoRepoTest, SizeLimits) {
  PhotoDB t;
  std::string big = kJPEG;
  // Filler after the end of the JPEG data brings it to exactly the limit, which is still accepted;
  // one byte more is refused.
  big.resize(kMaxPhotoBytes, 'x');
  EXPECT_NO_THROW(t.repo.Add(t.card, "a.jpg", big));
  big.push_back('x');
  struct Case {
    std::string bytes;
    const char* error;
  };
  for (const auto& c : {Case{big, "photo too large"}, Case{"", "empty photo"}}) {
    try {
      t.repo.Add(t.card, "a.jpg", c.bytes);
      ADD_FAILURE() << c.error;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // Just the photo of exactly the largest size has a row.
  EXPECT_EQ(t.repo.List(t.card).size(), 1u);
}

TEST(PhotoRepoTest, PositionsAreNotRenumberedAndFilesFollowRows) {
  PhotoDB t;
  const Photo first = t.repo.Add(t.card, "a.png", kPNG);
  const Photo second = t.repo.Add(t.card, "b.jpg", kJPEG);
  EXPECT_EQ(first.SortOrder, 0);
  EXPECT_EQ(second.SortOrder, 1);
  t.repo.Delete(first.ID);
  EXPECT_FALSE(fs::exists(t.repo.AbsolutePath(t.card, first.Filename)));
  // Position 0 is free again, but the highest one left is 1, so the new photo gets 2.
  EXPECT_EQ(t.repo.Add(t.card, "c.png", kPNG).SortOrder, 2);
  EXPECT_THROW(t.repo.Delete(first.ID), NotFound);

  const auto list = t.repo.List(t.card);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ID, second.ID);
  EXPECT_EQ(list[0].Filename, second.Filename);
  EXPECT_EQ(list[0].DataURL, "") << "the list never carries the pictures themselves";
  EXPECT_EQ(t.read(list[0]), kJPEG);
  EXPECT_TRUE(t.repo.List(t.addCard()).empty());
}

TEST(PhotoRepoTest, ARowWhoseFileIsGoneIsStillListed) {
  PhotoDB t;
  const Photo p = t.repo.Add(t.card, "a.png", kPNG);
  // Removes the file behind the repository's back, leaving the row alone.
  fs::remove(t.repo.AbsolutePath(t.card, p.Filename));
  const auto list = t.repo.List(t.card);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ID, p.ID);
  EXPECT_THROW(t.repo.Display(p.ID, DisplaySize::Tile), Error) << "nothing to show";
  EXPECT_NO_THROW(t.repo.Delete(p.ID));  // the missing file is no error
}

TEST(PhotoRepoTest, APhotoForAMissingCardLeavesNoFolder) {
  PhotoDB t;
  EXPECT_THROW(t.repo.Add(999, "a.png", kPNG), NotFound);
  const fs::path staged = t.repo.NewStagingFile();
  std::ofstream(staged, std::ios::binary) << kPNG;
  EXPECT_THROW(t.repo.AddStaged(999, staged), NotFound);
  // The card is looked up before its folder is made, so neither Add nor AddStaged may leave one.
  EXPECT_FALSE(fs::exists(t.repo.RootDir() / "999"));
  // The staged file must go even though the failure comes after its content was accepted.
  EXPECT_FALSE(fs::exists(staged));
}

TEST(PhotoRepoTest, StagedDownloadsAreTakenOnlyWhenTheyAreImages) {
  PhotoDB t;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // nullptr: taken
  };
  const Case cases[] = {
      {"png", kPNG, nullptr},
      {"html error page", "<!doctype html><title>502 Bad Gateway</title>", "unsupported image type"},
      {"truncated jpeg", kJPEG.substr(0, kJPEG.size() / 2), "photo cannot be read: "},
      {"empty", "", "empty photo"},
  };
  for (const auto& c : cases) {
    const fs::path staged = t.repo.NewStagingFile();
    std::ofstream(staged, std::ios::binary) << c.bytes;
    if (c.error == nullptr) {
      const Photo p = t.repo.AddStaged(t.card, staged);
      EXPECT_TRUE(p.Filename.ends_with(".png")) << p.Filename;
      EXPECT_EQ(t.read(t.repo.List(t.card).at(0)), kPNG);
      struct stat st {};
      ASSERT_EQ(::stat(t.repo.AbsolutePath(t.card, p.Filename).c_str(), &st), 0);
      // Staging files are created readable by their owner alone, so this fails if AddStaged does
      // not widen the mode after the rename.
      EXPECT_EQ(st.st_mode & 0444, 0444u) << "readable like every other photo";
    } else {
      try {
        t.repo.AddStaged(t.card, staged);
        ADD_FAILURE() << c.name;
      } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << c.name << ": " << e.what();
      }
    }
    EXPECT_FALSE(fs::exists(staged)) << c.name;
  }
  // One of the four downloads was an image, and the refused ones must not have left rows.
  EXPECT_EQ(t.repo.List(t.card).size(), 1u);
}

TEST(PhotoRepoTest, OrphanFilesAndLeftoverDownloadsAreRemoved) {
  PhotoDB t;
  const Photo kept = t.repo.Add(t.card, "a.png", kPNG);
  const fs::path folder = t.repo.RootDir() / std::to_string(t.card);
  std::ofstream(folder / "1700000000000000000.jpg") << kJPEG;  // a file whose row never came
  fs::create_directories(t.repo.RootDir() / "424242");          // a deleted card's folder
  std::ofstream(t.repo.RootDir() / "424242" / "1.png") << kPNG;
  const fs::path staged = t.repo.NewStagingFile();
  std::ofstream(t.repo.RootDir() / "notes.txt") << "not ours to judge";

  // The three are the stray JPEG in the card's folder, the PNG in folder 424242 and the staged
  // download. The text file lies directly under the root and is not counted.
  EXPECT_EQ(t.repo.RemoveOrphans(), 3u);
  EXPECT_EQ(t.files(t.card), std::vector<fs::path>{t.repo.AbsolutePath(t.card, kept.Filename)});
  // The folder itself outlives its files, as the sweep removes files and not card folders.
  EXPECT_TRUE(t.files(424242).empty());
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_TRUE(fs::exists(t.repo.RootDir() / "notes.txt"));
  EXPECT_EQ(t.read(t.repo.List(t.card).at(0)), kPNG);
}

TEST(PhotoRepoTest, ClearCandidateRemovesRowsAndFilesButKeepsTheFolder) {
  PhotoDB t;
  // A second card shows that clearing is limited to the card asked for.
  const auto other = t.addCard();
  t.repo.Add(t.card, "a.png", kPNG);
  t.repo.Add(t.card, "b.png", kPNG);
  t.repo.Add(other, "c.png", kPNG);
  t.repo.ClearCandidate(t.card);
  EXPECT_TRUE(t.repo.List(t.card).empty());
  EXPECT_TRUE(t.files(t.card).empty());
  EXPECT_TRUE(fs::is_directory(t.repo.RootDir() / std::to_string(t.card)));
  EXPECT_EQ(t.repo.List(other).size(), 1u);
}

TEST(PhotoRepoTest, FolderAndFilePermissions) {
  PhotoDB t;
  // The modes passed to open and mkdir are reduced by the umask, so it is fixed at 022 to make the
  // exact values below hold. It belongs to the whole process and is put back straight after the
  // store.
  const mode_t old = ::umask(022);
  const Photo p = t.repo.Add(t.addCard(), "a.png", kPNG);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(t.repo.AbsolutePath(p.CandidateID, p.Filename).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((t.repo.RootDir() / std::to_string(p.CandidateID)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(PhotoRepoTest, AFolderThatCannotBeMadeFailsTheStore) {
  testsupport::TempHome home;
  auto db = store::Store::Open(home.Root() / "k.db");
  // Making "cfg" reports that it exists, which is accepted, and the step to "cfg/photos" then
  // fails because a plain file cannot hold a folder.
  std::ofstream(home.Root() / "cfg") << "a file where the folder should be";
  EXPECT_THROW(Repo(*db, home.Root() / "cfg"), Error);
}

}  // namespace
}  // namespace kelvarinth::photos
