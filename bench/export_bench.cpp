// Times ExportComparePDF end to end (both cards and their photos loaded from a real database
// and photo folder, the document built, rendered and written) for two full cards with three
// photos each. It also writes a full card and a card with only a first name, to look at.
//   export_bench PHOTO_DIR OUT_DIR [REPEAT]
// PHOTO_DIR holds a1.jpg a2.jpg a3.jpg b1.jpg b2.jpg b3.jpg (bench/export_bench.sh makes them).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quiet_shell.hpp"
#include "app/app.hpp"
#include "photos/base64.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = kelvarinth::app;
namespace candidate = kelvarinth::candidate;

// Reads in binary so the photo bytes arrive unchanged. A file that cannot be opened throws, which
// main turns into exit status 1.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fuller of the two cards: Phone2, Email, Address, Workplace and Hobbies are set here but not
// in sarah(), so the comparison also meets fields that only one side has.
candidate::Candidate david() {
  candidate::Candidate c;
  c.FirstName = "דוד";
  c.LastName = "לוי";
  c.Gender = "male";
  c.BirthDate = "1998-10-03";
  c.Phone = "050-1234567";
  c.Phone2 = "02-6543210";
  c.Email = "david.levi@example.invalid";
  c.City = "ירושלים";
  c.Address = "רחוב הנביאים 12";
  c.Community = "אשכנזי";
  c.Kehillah = "גור";
  c.Religiosity = "חרדי";
  c.Style = "ישיבתי";
  c.Education = "ישיבה גבוהה";
  c.Occupation = "אברך";
  c.Workplace = "כולל חזון איש";
  c.HeightCM = 178;
  c.Personality = "שקט, רציני ובעל חוש הומור עדין; אוהב ללמוד ולעזור לאחרים";
  c.Hobbies = "קריאה, טיולים ונגינה בגיטרה";
  c.ShadchanNotes = "מחפש בחורה יראת שמיים, שמחה ובעלת מידות טובות. המשפחה מבקשת פגישה ראשונה בירושלים.";
  return c;
}

candidate::Candidate sarah() {
  candidate::Candidate c;
  c.FirstName = "שרה";
  c.LastName = "כהן";
  c.Gender = "female";
  c.BirthDate = "2001-02-26";
  c.Phone = "052-7654321";
  c.City = "בני ברק";
  c.Community = "אשכנזי";
  c.Kehillah = "גור";
  c.Religiosity = "חרדי";
  c.Style = "מודרני";
  c.Education = "סמינר";
  c.Occupation = "גננת";
  c.HeightCM = 165;
  c.Personality = "חמה, פתוחה ואוהבת ילדים; מתנדבת בארגון חסד בשכונה";
  c.ShadchanNotes = "מעדיפה בחור שלומד וגם עובד. אפשר לתאם דרך האם בשעות הערב.";
  return c;
}

// Everything slow but not under test (start-up, saving cards, encoding photos) happens before the
// timed loop. repeat must be at least 1, since the statistics read the first and last elements of
// the list.
int run(const fs::path& photoDir, const fs::path& outDir, int repeat) {
  // A private configuration folder, so the database and photos are the bench's own.
  char tmpl[] = "/tmp/kelvarinth-export-bench-XXXXXX";
  // mkdtemp writes the final name over the Xs in place, so tmpl has to be a writable array and
  // home can be read from it only after this call.
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path home = tmpl;
  fs::create_directories(home / "run");
  // All three variables are redirected before App is built; set later, they could leave it working
  // in the user's own folders.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);

  kelvarinth::bench::QuietShell shell(outDir);
  app::App a(shell, app::DefaultDeployment());
  a.startup();
  // The returned card carries the ID by which the photo and export calls below refer to it.
  const std::int64_t idA = a.UpsertCandidate(david()).ID;
  const std::int64_t idB = a.UpsertCandidate(sarah()).ID;
  // File numbers count from 1: i = 2 reads a2.jpg and b2.jpg. Both cards end with three photos
  // each.
  for (int i = 1; i <= 3; ++i) {
    a.AddCandidatePhotoBase64(idA, "a.jpg", kelvarinth::photos::Base64Encode(readFile(photoDir / fmt::format("a{}.jpg", i))));
    a.AddCandidatePhotoBase64(idB, "b.jpg", kelvarinth::photos::Base64Encode(readFile(photoDir / fmt::format("b{}.jpg", i))));
  }
  // Saved with no photos and no other field, this card shows how the document looks when nearly
  // everything is blank.
  candidate::Candidate only;
  only.FirstName = "יעל";
  const std::int64_t idOnly = a.UpsertCandidate(only).ID;

  std::vector<double> ms;
  std::string path;
  // The first run is counted too, so any one-time loading cost shows up in the maximum rather than
  // in the median.
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    path = a.ExportComparePDF(idA, idB);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Sorting puts the minimum first and the maximum last. The middle index is 2 for the default
  // five runs; an even count takes the upper of the two middle values.
  std::ranges::sort(ms);
  std::cout << fmt::format("ExportComparePDF: {} runs, pdf {} bytes, min {:.1f} ms, median {:.1f} ms, max {:.1f} ms\n",
                           repeat, fs::file_size(path), ms.front(), ms[ms.size() / 2], ms.back());
  std::cout << "comparison: " << path << "\n";
  std::cout << "full card: " << a.ExportCandidatePDF(idA) << "\n";
  std::cout << "first name only: " << a.ExportCandidatePDF(idOnly) << "\n";
  // The app is shut down before its database and photo folder are deleted.
  a.shutdown();
  fs::remove_all(home);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 3) {
      std::cerr << "usage: export_bench PHOTO_DIR OUT_DIR [REPEAT]\n";
      return 2;
    }
    // A REPEAT that is zero, negative or not a number becomes 1, which keeps the list of times
    // from being empty.
    return run(argv[1], argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  } catch (const std::exception& e) {
    std::cerr << "export_bench: " << e.what() << "\n";
    return 1;
  }
}
