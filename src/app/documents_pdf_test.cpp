// The comparison document at a matchmaker's real scale, checked in the exported file
// with the tools a reader would use: 14 photos, long notes, a header on every page.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/documents.hpp"
#include "app/export.hpp"
#include "pdf/render.hpp"
#include "photos/base64.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// pdftotext marks embedded directions with U+202A..U+202C; the text itself is what counts.
std::string plain(std::string text) {
  for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, 3);
  }
  return text;
}

TEST(ComparisonPDF, FourteenPhotosAndLongNotesAsAReaderSeesThem) {
  testsupport::TempHome home;
  const std::string dir = home.Root().string();
  std::vector<photos::Photo> photoList;
  for (int i = 0; i < 14; ++i) {
    // Six different photos, so some are drawn twice.
    const std::string file = dir + "/p" + std::to_string(i % 6) + ".jpg";
    if (i < 6) run("convert -size 90x120 gradient:red-blue -rotate " + std::to_string(i * 30) + " " + file);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    photos::Photo p;
    p.DataURL = "data:image/jpeg;base64," + photos::Base64Encode(bytes);
    photoList.push_back(std::move(p));
  }
  std::string note;
  for (int i = 0; i < 40; ++i) note += "המשפחה מבקשת פגישה ראשונה בשעות הערב, ואפשר לתאם דרך האם. ";
  candidate::Candidate a;
  a.FirstName = "דוד";
  a.LastName = "לוי";
  a.Personality = "בחור רציני (מאוד!) ונעים";
  a.HeightCM = 165;
  a.ShadchanNotes = note;
  a.Photos = photoList;
  candidate::Candidate b;
  b.FirstName = "Michael";
  b.LastName = "לוי";
  b.Personality = "Kind; profiles of both families";
  b.ShadchanNotes = note + note;

  const std::string path = dir + "/compare.pdf";
  pdf::RenderToFile(comparePDFHTML(nullptr, 87, a, b, "14/12/2026"), path, exportOptions("השוואת התאמה"));

  // Every photo is drawn, each distinct one embedded once.
  std::istringstream images(run("pdfimages -list " + path));
  std::string line;
  int drawn = 0;
  std::set<std::string> objects;
  while (std::getline(images, line)) {
    std::istringstream ls(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(ls), std::istream_iterator<std::string>()};
    if (f.size() < 11 || f[2] != "image") continue;
    ++drawn;
    objects.insert(f[10]);
  }
  EXPECT_EQ(drawn, 14);
  EXPECT_EQ(objects.size(), 6u);

  // No word below the content box (A4, 10 mm margins), and the header on every page.
  const double contentBottom = 841.89 - 10 * 72 / 25.4;
  const std::string bbox = run("pdftotext -bbox " + path + " -");
  const std::regex word(R"re(<word xMin="[\d.]+" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">)re");
  int words = 0;
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it, ++words) {
    EXPECT_LE(std::stod((*it)[1]), contentBottom + 0.5) << "a word in the bottom margin";
  }
  EXPECT_GT(words, 500);
  const int pages = std::stoi(plain(run("pdfinfo " + path + " | awk '/^Pages:/ {print $2}'")));
  ASSERT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    const std::string text = plain(run("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + path + " -"));
    EXPECT_NE(text.find("שדה"), std::string::npos) << "the header on page " << p;
  }

  // Copied text is the logical text: brackets the right way round, letters not
  // ligatures, number before unit and Michael before לוי. (pdftotext puts the space of a
  // mixed phrase inside its own direction marks, as it does for a browser's PDF of the
  // same phrase, so those two are compared without spaces.)
  const std::string text = plain(run("pdftotext " + path + " -"));
  for (const char* phrase : {"בחור רציני (מאוד!) ונעים", "profiles of both families"}) {
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
  }
  std::string tight = text;
  std::erase(tight, ' ');
  for (const char* phrase : {"165ס״מ", "Michaelלוי"}) EXPECT_NE(tight.find(phrase), std::string::npos) << phrase;
  EXPECT_NE(run("qpdf --qdf --object-streams=disable " + path + " - | grep -a '/Lang'").find("(he)"), std::string::npos);
}

}  // namespace
}  // namespace kelvarinth::app
