/*
 * Tests display copies at two levels. The first tests feed synthetic two-colour pictures straight
 * to MakeDisplayCopy and look at size, format and single pixels. The later ones run a Repo over a
 * temporary folder and database, and watch the files in the card's display folder while copies are
 * requested, made ahead by CopyMaker, swept and deleted. Those tests depend on the order of their
 * steps, since each count includes the files left by the steps before.
 */
#include "photos/display.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "photos/copy_maker.hpp"
#include "photos/repo.hpp"
#include "temp_home.hpp"
#include "typeset/image_codecs.hpp"

namespace kelvarinth::photos {
namespace {

namespace fs = std::filesystem;
using typeset::Raster;

// Packed as ARGB with alpha in the top byte, so kClear is fully transparent.
constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kClear = 0x00000000;

// Left half one colour, right half another.
Raster halves(int w, int h, uint32_t left, uint32_t right) {
  Raster r;
  r.width = w;
  r.height = h;
  r.argb.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // For an odd width the middle column goes to the right half.
    for (int x = 0; x < w; ++x) r.argb[static_cast<size_t>(y) * w + x] = x < w / 2 ? left : right;
  }
  // Both colours need full alpha; a kClear half makes the raster count as transparent.
  r.opaque = (left >> 24) == 255 && (right >> 24) == 255;
  return r;
}

// A JPEG as a phone writes it: the pixels as the sensor read them, and an Exif orientation
// that says how to turn them.
std::string withOrientation(const std::string& jpeg, int orientation) {
  // A big-endian TIFF block holding a single entry, tag 0x0112, whose 16-bit value is the
  // orientation. Lengths are passed explicitly because the literals contain NUL bytes, at which a
  // plain string constructor would stop.
  const std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                           std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + static_cast<char>(orientation) +
                           std::string("\0\0", 2) + std::string(4, '\0');
  const std::string data = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes: 32 bytes of data give 34.
  const std::size_t length = data.size() + 2;
  const std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + data;
  // The segment goes directly behind the two-byte start marker, ahead of everything else in the
  // JPEG.
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

// Decodes at the copy's own size, so x and y are pixels of the copy. A failed expectation does not
// stop the function; the checked at() then throws if the raster has no such pixel.
uint32_t pixelOf(const std::string& copy, int w, int h, int x, int y) {
  const auto decoded = copy.starts_with("\x89PNG") ? typeset::DecodePng(copy, w, h) : typeset::DecodeJpeg(copy, w, h);
  EXPECT_EQ(decoded.error, "");
  return decoded.raster.argb.at(static_cast<size_t>(y) * w + x);
}

// Compares channel by channel, alpha included, and allows a difference of 40 because JPEG does not
// keep colours exactly. The channels become int first, as an unsigned difference would wrap.
bool near(uint32_t got, uint32_t want) {
  for (int shift : {24, 16, 8, 0}) {
    if (std::abs(static_cast<int>((got >> shift) & 0xff) - static_cast<int>((want >> shift) & 0xff)) > 40) return false;
  }
  return true;
}

TEST(DisplayCopy, FitsTheLongEdgeNeverEnlargesAndKeepsTransparencyLossless) {
  struct Case {
    const char* what;
    std::string original;
    DisplaySize size;
    int width, height;
    bool png;
  };
  // Scaled by 0.16 for a tile and 0.8 for the viewer. The 100x50 picture further down lies below
  // both edges and keeps its size.
  const std::string wide = typeset::EncodeJpeg(halves(2000, 1000, kRed, kBlue), 90);
  const std::string tallPng = typeset::EncodePng(halves(1000, 2000, kRed, kBlue));
  const std::string small = typeset::EncodeJpeg(halves(100, 50, kRed, kBlue), 90);
  const std::string clear = typeset::EncodePng(halves(800, 400, kClear, kRed));
  const Case cases[] = {
      {"wide JPEG tile", wide, DisplaySize::Tile, 320, 160, false},
      {"wide JPEG viewer", wide, DisplaySize::Viewer, 1600, 800, false},
      {"opaque PNG becomes JPEG", tallPng, DisplaySize::Tile, 160, 320, false},
      {"small stays small", small, DisplaySize::Viewer, 100, 50, false},
      {"transparent PNG stays PNG", clear, DisplaySize::Tile, 320, 160, true},
  };
  for (const Case& c : cases) {
    const EncodedImage copy = MakeDisplayCopy(c.original, LongEdge(c.size));
    EXPECT_EQ(copy.width, c.width) << c.what;
    EXPECT_EQ(copy.height, c.height) << c.what;
    EXPECT_EQ(copy.png, c.png) << c.what;
    EXPECT_EQ(copy.bytes.starts_with("\x89PNG"), c.png) << c.what;
    const auto size = DisplayCopySize(copy.bytes);
    ASSERT_TRUE(size) << c.what;
    EXPECT_EQ(size->width, c.width) << c.what;
    // Samples near the right edge at mid-height, well away from the seam where the two colours
    // blend. In the transparent picture the right half is red, not blue.
    EXPECT_TRUE(near(pixelOf(copy.bytes, c.width, c.height, c.width - 2, c.height / 2), c.png ? kRed : kBlue))
        << c.what << ": the right side keeps its colour";
    if (c.png) {
      // Only alpha is compared, since the colour of a fully clear pixel does not matter.
      EXPECT_EQ(pixelOf(copy.bytes, c.width, c.height, 1, 1) >> 24, 0u) << c.what << ": the clear side stays clear";
    }
  }
}

TEST(DisplayCopy, TurnsThePictureUprightAsItsOrientationSays) {
  // Stored 40x20, red on the left; orientation 6 means "turn a quarter clockwise to show".
  const std::string stored = typeset::EncodeJpeg(halves(40, 20, kRed, kBlue), 95);
  // The red left side ends up on top for orientation 6, at the bottom for 8 and on the right for
  // 3, which is where x and y point. The quarter turns also swap 40x20 into 20x40. An edge of 320
  // exceeds both sides, so no scaling mixes in.
  struct Case {
    int orientation, width, height;
    int x, y;  // a pixel that must be red when shown
  } const cases[] = {{1, 40, 20, 2, 10}, {6, 20, 40, 10, 2}, {8, 20, 40, 10, 37}, {3, 40, 20, 37, 10}};
  for (const Case& c : cases) {
    const EncodedImage copy = MakeDisplayCopy(withOrientation(stored, c.orientation), 320);
    EXPECT_EQ(copy.width, c.width) << c.orientation;
    EXPECT_EQ(copy.height, c.height) << c.orientation;
    EXPECT_TRUE(near(pixelOf(copy.bytes, c.width, c.height, c.x, c.y), kRed)) << "orientation " << c.orientation;
    // An orientation left in the copy would make a viewer turn the already upright picture again.
    EXPECT_EQ(copy.bytes.find("Exif"), std::string::npos) << "a copy is upright and says nothing more";
  }
}

TEST(DisplayCopy, RefusesWhatIsNoPicture) {
  // The first sample has no picture signature at all; the second starts like a JPEG and continues
  // with junk. Both must end in the same kind of Error.
  for (const std::string& bytes : {std::string(100, 'z'), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\x02')}) {
    try {
      MakeDisplayCopy(bytes, 320);
      ADD_FAILURE() << "decoded garbage";
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("photo cannot be shown")) << e.what();
    }
  }
}

// A repo with one card in a temporary home. Members are built in the order written and destroyed
// in reverse: the database needs the folder, the repo needs the database, and the card row is
// inserted through the open store.
struct PhotoDB {
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  Repo repo{*db, home.Root()};
  std::int64_t card = db->With([](SQLite::Database& d) {
    d.exec("INSERT INTO candidates(created_at, updated_at) VALUES('x', 'x')");
    return d.getLastInsertRowid();
  });
  fs::path displayDir() const { return repo.RootDir() / std::to_string(card) / "display"; }
  // With the error code, a folder that does not exist yet yields an empty listing and a count of 0
  // instead of an exception. Every entry counts, whatever its name.
  std::size_t copies() const {
    std::error_code ec;
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(displayDir(), ec)) ++n;
    return n;
  }
};

// Identifies a file beyond its path: an unchanged number between two requests shows that the copy
// was not replaced by a new file. 0 means stat failed.
ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(DisplayCopies, MadeOnceBesideTheOriginalAndRebuiltWhenGone) {
  PhotoDB t;
  const Photo p = t.repo.Add(t.card, "a.jpg", typeset::EncodeJpeg(halves(1200, 900, kRed, kBlue), 90));
  const fs::path original = t.repo.AbsolutePath(t.card, p.Filename);
  const std::string before = [&] { std::ifstream in(original, std::ios::binary); return std::string(std::istreambuf_iterator<char>(in), {}); }();

  // Many askers at once (a card's tiles arrive together) make one file.
  std::vector<std::thread> askers;
  std::vector<fs::path> got(6);
  // Each thread writes only its own element, and the vector has its full size before the first one
  // starts, so the results need no lock. They are read after all the joins.
  for (int i = 0; i < 6; ++i) askers.emplace_back([&, i] { got[i] = t.repo.Display(p.ID, DisplaySize::Tile).path; });
  for (auto& a : askers) a.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(got[0].parent_path(), t.displayDir());
  EXPECT_EQ(t.copies(), 1u);
  const ino_t made = inodeOf(got[0]);
  EXPECT_EQ(inodeOf(t.repo.Display(p.ID, DisplaySize::Tile).path), made) << "asked again, taken from disk";

  const auto viewer = t.repo.Display(p.ID, DisplaySize::Viewer);
  EXPECT_EQ(viewer.mediaType, "image/jpeg");
  // The viewer copy is a second file beside the tile.
  EXPECT_EQ(t.copies(), 2u);

  fs::remove(got[0]);
  EXPECT_TRUE(fs::exists(t.repo.Display(p.ID, DisplaySize::Tile).path)) << "rebuilt when missing";
  const std::string after = [&] { std::ifstream in(original, std::ios::binary); return std::string(std::istreambuf_iterator<char>(in), {}); }();
  EXPECT_EQ(after, before) << "the original stays untouched";

  // The sweep keeps copies of listed photos and removes those of photos gone and cut-off writes.
  std::ofstream(t.displayDir() / "1000.tile.jpg") << "old";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // sweep runs.
  std::ofstream(t.displayDir() / (fs::path(p.Filename).stem().string() + ".viewer.jpg.part-abc123")) << "cut";
  // Four files are there by now: the tile and viewer copies of p, one of an unlisted photo and one
  // partial write. The last two go.
  EXPECT_EQ(t.repo.RemoveOrphans(), 2u);
  EXPECT_EQ(t.copies(), 2u);

  t.repo.Delete(p.ID);
  EXPECT_EQ(t.copies(), 0u) << "a deleted photo takes its copies along";
  EXPECT_THROW(t.repo.Display(p.ID, DisplaySize::Tile), NotFound);
}

// The inner blocks matter: leaving one runs the destructor of CopyMaker, which drops the queue and
// joins the worker while the repo still exists.
TEST(DisplayCopies, NewPhotosGetTheirCopiesMadeAheadAndAStopLeavesTheRestForLater) {
  PhotoDB t;
  const std::string jpeg = typeset::EncodeJpeg(halves(1200, 900, kRed, kBlue), 90);
  const Photo a = t.repo.Add(t.card, "a.jpg", jpeg);
  {
    CopyMaker maker(t.repo);
    maker.Make(t.card, a.Filename);
    // The worker has to swallow the failure, since an exception leaving a thread function would
    // end the process.
    maker.Make(t.card, "gone.jpg");  // no such photo: skipped without a word
    // The copies appear on another thread, so the test polls for them; the deadline turns a stuck
    // worker into a failure instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (t.copies() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.copies(), 2u) << "both copies of the new photo made";
    const ino_t made = inodeOf(t.repo.Display(a.ID, DisplaySize::Viewer).path);
    EXPECT_EQ(inodeOf(t.repo.Display(a.ID, DisplaySize::Viewer).path), made);
  }
  // A stop with work queued returns at once; the copies not made are made when asked for.
  std::vector<Photo> more;
  for (int i = 0; i < 20; ++i) more.push_back(t.repo.Add(t.card, "b.jpg", jpeg));
  // Started before the maker exists, so the measured time covers its start, the queueing and the
  // stop.
  const auto stopped = std::chrono::steady_clock::now();
  {
    CopyMaker maker(t.repo);
    for (const Photo& p : more) maker.Make(t.card, p.Filename);
  }
  // 2 copies of the first photo plus 40 for the twenty new ones would make 42. Fewer shows that
  // the stop left queued work undone. This must be counted before the request below, which may add
  // a copy.
  EXPECT_LT(t.copies(), 2u + 2 * more.size());
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
  // The last photo queued is the least likely to have had its turn.
  EXPECT_TRUE(fs::exists(t.repo.Display(more.back().ID, DisplaySize::Tile).path));
}

TEST(DisplayCopies, DocumentsDrawFromTheViewerCopyWhenItHasThePixels) {
  PhotoDB t;
  const Photo photo = t.repo.Add(t.card, "a.jpg", typeset::EncodeJpeg(halves(2400, 1800, kRed, kBlue), 90));
  // The long edge decides the scale, 0.4 here, so the short side shrinks to 200. The photo above
  // becomes 1600x1200, ample for 400.
  const Photo panorama = t.repo.Add(t.card, "b.jpg", typeset::EncodeJpeg(halves(4000, 500, kRed, kBlue), 90));
  // Uploads refuse such a file now; one damaged on disk after it was stored is still met.
  const fs::path broken = t.repo.AbsolutePath(t.card, "c.jpg");
  std::ofstream(broken, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\x02');
  EXPECT_EQ(t.repo.DrawingFile(t.card, photo.Filename, 400).parent_path(), t.displayDir());
  EXPECT_EQ(t.repo.DrawingFile(t.card, panorama.Filename, 400), t.repo.AbsolutePath(t.card, panorama.Filename))
      << "a 1600x200 copy has too few pixels for a 400-pixel square";
  // No copy can be made from the damaged file, so the path of the original comes back instead of
  // an exception.
  EXPECT_EQ(t.repo.DrawingFile(t.card, "c.jpg", 400), broken);
}

}  // namespace
}  // namespace kelvarinth::photos
