// The comparison document at a matchmaker's real scale, checked in the exported file
// with the tools a reader would use: 14 photos, long notes, a header on every page.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <map>
#include <ranges>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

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

// Fourteen photos made of six different pictures, so some are drawn twice.
std::vector<photos::Photo> fourteenPhotos(const std::string& dir) {
  std::vector<photos::Photo> photoList;
  for (int i = 0; i < 14; ++i) {
    const std::string file = dir + "/p" + std::to_string(i % 6) + ".jpg";
    if (i < 6) run("convert -size 90x120 gradient:red-blue -rotate " + std::to_string(i * 30) + " " + file);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
    photos::Photo p;
    p.DataURL = "data:image/jpeg;base64," + photos::Base64Encode(bytes);
    photoList.push_back(std::move(p));
  }
  return photoList;
}

// The words of `pdftotext -bbox` with where they stand; a Hebrew word's letters come as
// they are drawn, left to right.
struct PlacedWord {
  double xMin, yMin, xMax;
  std::string text;
};
std::vector<PlacedWord> placedWords(const std::string& bbox) {
  std::vector<PlacedWord> out;
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  }
  return out;
}

// Whether some line shows `left` and then, to its right, `right`: read left to right as typed.
bool readsLeftToRight(const std::vector<PlacedWord>& words, const std::string& left, const std::string& right) {
  for (const PlacedWord& a : words) {
    for (const PlacedWord& b : words) {
      if (a.text == left && b.text == right && std::abs(a.yMin - b.yMin) < 1 && a.xMax <= b.xMin) return true;
    }
  }
  return false;
}

TEST(ComparisonPDF, FourteenPhotosAndLongNotesAsAReaderSeesThem) {
  testsupport::TempHome home;
  const std::string dir = home.Root().string();
  const std::vector<photos::Photo> photoList = fourteenPhotos(dir);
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
  // ligatures, number before unit. (pdftotext puts the space of a mixed phrase inside its
  // own direction marks, as it does for a browser's PDF of the same phrase, so that one is
  // compared without spaces.) The name is an isolate of its first letter's direction, so
  // it reads left to right as typed: Michael, then לוי on its right.
  const std::string text = plain(run("pdftotext " + path + " -"));
  for (const char* phrase : {"בחור רציני (מאוד!) ונעים", "profiles of both families"}) {
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
  }
  std::string tight = text;
  std::erase(tight, ' ');
  EXPECT_NE(tight.find("165ס״מ"), std::string::npos);
  EXPECT_TRUE(readsLeftToRight(placedWords(bbox), "Michael", "יול"));
  EXPECT_NE(run("qpdf --qdf --object-streams=disable " + path + " - | grep -a '/Lang'").find("(he)"), std::string::npos);
}


// The file's objects as qpdf describes them, for walking its structure tree.
class PdfObjects {
 public:
  explicit PdfObjects(const std::string& path)
      : json_(nlohmann::json::parse(run("qpdf --json=2 --json-key=qpdf " + path))["qpdf"][1]) {}
  const nlohmann::json& Trailer() const { return json_["trailer"]["value"]; }
  // A value, with a reference ("12 0 R") followed to what it names.
  const nlohmann::json& Get(const nlohmann::json& v) const {
    if (v.is_string() && v.get<std::string>().ends_with(" R")) return json_["obj:" + v.get<std::string>()]["value"];
    return v;
  }
  const nlohmann::json& Key(const nlohmann::json& dict, const std::string& key) const {
    static const nlohmann::json none;
    const nlohmann::json& d = Get(dict);
    return d.is_object() && d.contains(key) ? Get(d[key]) : none;
  }

 private:
  nlohmann::json json_;
};

std::string text(const nlohmann::json& v) {
  if (!v.is_string()) return "";
  std::string s = v.get<std::string>();
  return s.starts_with("u:") || s.starts_with("b:") ? s.substr(2) : s;
}

// One structure element, its kids flattened: roles in reading order.
struct Element {
  std::string role, alt, lang, scope;
  std::vector<Element> kids;
  int marked = 0;  // marked-content pieces of its own
};

Element walk(const PdfObjects& pdf, const nlohmann::json& ref, std::map<std::pair<std::string, int>, std::string>& owner,
             const std::string& self) {
  Element e;
  const nlohmann::json& elem = pdf.Get(ref);
  e.role = text(pdf.Key(elem, "/S"));
  e.alt = text(pdf.Key(elem, "/Alt"));
  e.lang = text(pdf.Key(elem, "/Lang"));
  e.scope = text(pdf.Key(pdf.Key(elem, "/A"), "/Scope"));
  const nlohmann::json& k = pdf.Key(elem, "/K");
  for (const auto& kid : k.is_array() ? k : nlohmann::json::array({k})) {
    const nlohmann::json& v = pdf.Get(kid);
    if (v.is_object() && text(pdf.Key(v, "/Type")) == "/MCR") {
      ++e.marked;
      owner[{v["/Pg"].get<std::string>(), v["/MCID"].get<int>()}] = self;
    } else if (v.is_object()) {
      e.kids.push_back(walk(pdf, kid, owner, kid.is_string() ? kid.get<std::string>() : ""));
    }
  }
  return e;
}

void collect(const Element& e, const std::string& role, std::vector<const Element*>& out) {
  if (e.role == role) out.push_back(&e);
  for (const auto& k : e.kids) collect(k, role, out);
}

TEST(ComparisonPDF, TaggedForReadersAndValuesOfBothDirectionsReadAsTyped) {
  testsupport::TempHome home;
  const std::string dir = home.Root().string();
  std::string note;
  for (int i = 0; i < 30; ++i) note += "המשפחה מבקשת פגישה ראשונה בשעות הערב, ואפשר לתאם דרך האם. ";
  candidate::Candidate a;
  a.ID = 3;
  a.FirstName = "דוד";
  a.LastName = "לוי";
  a.Phone = "+972 52-765-4321";
  a.Email = "david.levi@example.co.il";
  a.Education = "תואר שני (M.Sc.)";
  a.ShadchanNotes = "פסקה ראשונה.\nפסקה שנייה.\n" + note;
  a.Photos = fourteenPhotos(dir);
  candidate::Candidate b;
  b.FirstName = "Michael";
  b.LastName = "לוי";
  b.Personality = "Kind; profiles of both families";
  b.ShadchanNotes = note + "\n" + note;
  const std::string path = dir + "/compare.pdf";
  pdf::RenderToFile(comparePDFHTML(nullptr, 87, a, b, "14/12/2026"), path, exportOptions("השוואת התאמה"));
  const std::string cardPath = dir + "/card.pdf";
  pdf::RenderToFile(candidatePDFHTML(nullptr, a, "14/12/2026"), cardPath, exportOptions("כרטיס — דוד לוי"));

  // As typed, in the copied text of both documents.
  const std::string compareText = plain(run("pdftotext " + path + " -"));
  const std::string cardText = plain(run("pdftotext " + cardPath + " -"));
  for (const std::string& t : {compareText, cardText}) {
    EXPECT_NE(t.find("+972 52-765-4321"), std::string::npos) << t;
    // The note's first two lines are paragraphs of their own.
    EXPECT_NE(t.find("פסקה ראשונה.\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("ראשונה. פסקה"), std::string::npos) << t;
  }
  EXPECT_NE(cardText.find("david.levi@example.co.il"), std::string::npos) << cardText;
  // The degree keeps its brackets and dots around it, on the left of the Hebrew it follows.
  // (pdftotext's own reordering of a line splits the brackets off whatever the page shows,
  // so the words are compared where they stand.)
  for (const std::string& file : {path, cardPath}) {
    const auto words = placedWords(run("pdftotext -bbox " + file + " -"));
    EXPECT_TRUE(readsLeftToRight(words, "(M.Sc.)", "ינש")) << file;
    EXPECT_TRUE(readsLeftToRight(words, "+972", "52-765-4321")) << file;
  }

  // A tagged file that asks viewers for its title.
  EXPECT_NE(run("pdfinfo " + path).find("Tagged:          yes"), std::string::npos);
  const PdfObjects pdf(path);
  const nlohmann::json& catalog = pdf.Key(pdf.Trailer(), "/Root");
  EXPECT_EQ(pdf.Key(pdf.Key(catalog, "/MarkInfo"), "/Marked"), true);
  EXPECT_EQ(pdf.Key(pdf.Key(catalog, "/ViewerPreferences"), "/DisplayDocTitle"), true);
  EXPECT_EQ(text(pdf.Key(catalog, "/Lang")), "he");

  // The tree: the document's heading, the score, the two tables, in the order of the text;
  // the footer is no part of it.
  const nlohmann::json& treeRoot = pdf.Key(catalog, "/StructTreeRoot");
  std::map<std::pair<std::string, int>, std::string> owner;
  const nlohmann::json& top = pdf.Key(treeRoot, "/K");
  ASSERT_TRUE(top.is_array() && top.size() == 1);
  const Element document = walk(pdf, top[0], owner, top[0].get<std::string>());
  EXPECT_EQ(document.role, "/Document");
  std::vector<std::string> roles;
  for (const auto& k : document.kids) roles.push_back(k.role);
  EXPECT_EQ(roles, (std::vector<std::string>{"/H1", "/P", "/Table", "/Table"}));
  std::vector<const Element*> found;
  collect(document, "/H2", found);
  EXPECT_EQ(found.size(), 2u) << "the two names over their photos";
  found.clear();
  collect(document, "/Figure", found);
  ASSERT_EQ(found.size(), 14u);
  EXPECT_EQ(found[0]->alt, "דוד לוי — תמונה 1 מתוך 14");
  EXPECT_EQ(found[13]->alt, "דוד לוי — תמונה 14 מתוך 14");
  found.clear();
  collect(document, "/TH", found);
  ASSERT_EQ(found.size(), 3u) << "the header once, not on every page";
  for (const Element* th : found) EXPECT_EQ(th->scope, "/Column");
  found.clear();
  collect(document.kids[3], "/TR", found);
  EXPECT_EQ(found.size(), 1u + 5u) << "the header row and the five compared rows";
  found.clear();
  collect(document, "/P", found);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const Element* p) { return p->lang == "en"; }))
      << "the English note is marked as English";
  EXPECT_NE(run("qpdf --qdf --object-streams=disable " + path + " - | grep -a -c 'Artifact BMC'"), "0\n");

  // Every marked piece of content leads back to its element through the parent tree.
  const nlohmann::json& nums = pdf.Key(pdf.Key(treeRoot, "/ParentTree"), "/Nums");
  std::map<std::string, int> keyOfPage;
  for (const auto& [pg, mcid] : owner | std::views::keys) {
    if (!keyOfPage.contains(pg)) keyOfPage[pg] = pdf.Key(pg, "/StructParents").get<int>();
  }
  ASSERT_FALSE(owner.empty());
  for (const auto& [at, elem] : owner) {
    const nlohmann::json* parents = nullptr;
    for (size_t i = 0; i + 1 < nums.size(); i += 2) {
      if (nums[i] == keyOfPage[at.first]) parents = &pdf.Get(nums[i + 1]);
    }
    ASSERT_NE(parents, nullptr);
    ASSERT_LT(at.second, static_cast<int>(parents->size()));
    EXPECT_EQ((*parents)[at.second], elem);
  }
}

}  // namespace
}  // namespace kelvarinth::app
