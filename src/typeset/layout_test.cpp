#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "typeset/render.hpp"

namespace kelvarinth::typeset {
namespace {

constexpr char kHebrewFont[] = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
constexpr char kLatinFont[] = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// A small PNG (2x1, red and blue) as a data URL.
constexpr char kPng2x1[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDwHwAO/gL+ucCnOgAAAABJRU5ErkJggg==";

std::string document(const std::string& css, const std::string& body) {
  return std::string("<!doctype html><html dir=\"rtl\"><head><style>") +
         "@font-face{font-family:\"HePDF\";src:url(\"" + kHebrewFont + "\")}" +
         "html,body{margin:0;padding:0}"
         "body{font-family:\"HePDF\",sans-serif;font-size:10pt;line-height:1.5;direction:rtl;text-align:right}"
         "p{margin:0 0 8px 0}h1,h2{margin:0 0 8px 0;page-break-after:avoid}" +
         css + "</style></head><body>" + body + "</body></html>";
}

Document smallPage() {
  Document d;
  d.pageWidth = 300;
  d.pageHeight = 200;
  d.marginTop = d.marginBottom = d.marginLeft = d.marginRight = 10;
  return d;
}

std::string render(const std::string& html, Document d = smallPage()) {
  Conversion c;
  c.fallbackFonts = {kLatinFont};
  return RenderRecording(html, d, c);
}

struct Word {
  int page;
  double x, baseline;
  std::string text;
};

std::vector<Word> words(const std::string& dump) {
  std::vector<Word> out;
  std::istringstream in(dump);
  std::string line;
  int page = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string cmd;
    ls >> cmd;
    if (cmd == "page") ++page;
    if (cmd != "text") continue;
    Word w{page, 0, 0, ""};
    ls >> w.x >> w.baseline;
    size_t q = line.find('"');
    w.text = line.substr(q + 1, line.find('"', q + 1) - q - 1);
    out.push_back(w);
  }
  return out;
}

std::vector<std::string> lines(const std::string& dump, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

int pages(const std::string& dump) { return static_cast<int>(lines(dump, "page ").size()); }

// Texts of one baseline, left to right.
std::vector<std::string> lineTexts(const std::vector<Word>& ws, double baseline) {
  std::vector<Word> on;
  for (const auto& w : ws) {
    if (std::abs(w.baseline - baseline) < 0.05) on.push_back(w);
  }
  std::sort(on.begin(), on.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
  std::vector<std::string> out;
  for (const auto& w : on) out.push_back(w.text);
  return out;
}

TEST(Layout, RightToLeftWordsAreOrderedRightToLeft) {
  // Words arrive in visual order inside each word; their order comes from the bidi
  // levels: the first word stands on the right, and the line ends at the right edge.
  std::string dump = render(document("", "<p>אא בב גג</p>"));
  auto ws = words(dump);
  ASSERT_EQ(ws.size(), 3u);
  EXPECT_EQ(lineTexts(ws, ws[0].baseline), (std::vector<std::string>{"גג", "בב", "אא"}));
  double right = 0;
  for (const std::string& line : lines(dump, "text ")) {
    double x, baseline, width;
    ASSERT_EQ(std::sscanf(line.c_str(), "text %lf %lf w %lf", &x, &baseline, &width), 3);
    right = std::max(right, x + width);
  }
  EXPECT_NEAR(right, 290, 0.05);
}

TEST(Layout, MixedLineKeepsNumbersAndLatinInTheirRuns) {
  struct Case {
    const char* body;
    std::vector<std::string> leftToRight;
  };
  const Case cases[] = {
      // "178 ס״מ" in visual order: the number stands on the right of the unit.
      {"<p>178 מ״ס</p>", {"מ״ס", "178"}},
      {"<p>אבג Hello world גדה</p>", {"גדה", "Hello", "world", "אבג"}},
      // The colon ends the Hebrew word, so it stands on that word's left.
      {"<p>םש: Moshe 31</p>", {"Moshe", "31", ":", "םש"}},
      // A Latin paragraph is laid out left to right whatever the document direction.
      {"<p>Hello big world</p>", {"Hello", "big", "world"}},
  };
  for (const Case& c : cases) {
    auto ws = words(render(document("", c.body)));
    ASSERT_FALSE(ws.empty()) << c.body;
    EXPECT_EQ(lineTexts(ws, ws[0].baseline), c.leftToRight) << c.body;
  }
}

TEST(Layout, PunctuationTakesItsPlaceByItsOwnLevel) {
  // What the document pipeline hands over: each Hebrew run reversed in place, words of
  // a Hebrew phrase joined by no-break spaces, everything else as written.
  const std::string nbsp = "\xC2\xA0";
  struct Case {
    std::string text;
    std::vector<std::string> leftToRight;
  };
  const Case cases[] = {
      // "חמה, פתוחה": the comma follows the first word, on its left.
      {"המח, החותפ", {"החותפ", ",", "המח"}},
      // A note's final full stop stands at the left end of the line.
      {"החפשמה" + nbsp + "תשקבמ" + nbsp + "םילשוריב.", {".", "םילשוריב", "תשקבמ", "החפשמה"}},
      // A phone number and an e-mail address inside Hebrew read left to right.
      {"ןופלט: 050-1234567, ל״אוד david@example.com.",
       {".", "david@example.com", "ל״אוד", ",", "050-1234567", ":", "ןופלט"}},
      // Brackets are mirrored where they stand at a right-to-left level.
      {"(םולש) (A)", {"(", "A", ")", "(", "םולש", ")"}},
      // A paragraph takes its block's direction, whatever its first letter: a name in
      // a right-to-left heading reads in its stored order from the right.
      {"Michael יול", {"יול", "Michael"}},
      {"Hello, world.", {".", "Hello,", "world"}},
      // ... unless the document asks for the direction of the text (a free-text note).
      {"<p dir=auto>Hello, world.", {"Hello,", "world."}},
      {"<p dir=auto>Michael יול", {"Michael", "יול"}},
  };
  for (const Case& c : cases) {
    auto ws = words(render(document("", c.text.starts_with("<p") ? c.text + "</p>" : "<p>" + c.text + "</p>")));
    ASSERT_FALSE(ws.empty()) << c.text;
    EXPECT_EQ(lineTexts(ws, ws[0].baseline), c.leftToRight) << c.text;
  }
}

TEST(Layout, IsolatesReadAsTypedAndDirAutoYieldsToTheDocumentsDirection) {
  // Hebrew as the pipeline hands it (each word in visual order).
  struct Case {
    std::string html;
    std::vector<std::string> leftToRight;
  };
  const Case cases[] = {
      // A phone number is one left-to-right unit: "+972" stays in front of the rest.
      {"<p>ןופלט: <bdi dir=ltr>+972 52-765-4321</bdi></p>", {"+972", "52-765-4321", ":", "ןופלט"}},
      {"<p>ןופלט: <span dir=ltr>+972 52-765-4321</span></p>", {"+972", "52-765-4321", ":", "ןופלט"}},
      // Brackets and dots of a Latin degree stay with it.
      {"<p>רואת ינש <bdi dir=ltr>(M.Sc.)</bdi></p>", {"(M.Sc.)", "ינש", "רואת"}},
      // A bdi without dir takes the direction of its first letter.
      {"<p><bdi>Michael יול</bdi> ןב</p>", {"ןב", "Michael", "יול"}},
      {"<p><bdi>Michael <bdi dir=rtl>יול</bdi></bdi></p>", {"Michael", "יול"}},
      // dir=auto finds the direction from the text, unless the document sets one on the
      // element, as a browser does.
      {"<p dir=auto>Michael יול</p>", {"Michael", "יול"}},
      {"<p dir=auto style='direction:rtl'>Michael יול</p>", {"יול", "Michael"}},
      {"<div style='direction:rtl'><p dir=auto>Michael יול</p></div>", {"Michael", "יול"}},
      // As the documents write a value: in a right-to-left cell of a left-to-right table.
      {"<table style='direction:ltr'><tr><td style='direction:rtl;overflow-wrap:anywhere;word-break:break-word'>"
       "<bdi>Michael <bdi dir=rtl>יול</bdi></bdi></td></tr></table>",
       {"Michael", "יול"}},
      {"<table style='direction:ltr'><tr><td style='direction:rtl'><bdi>רואת ינש <bdi dir=ltr>(M.Sc.)</bdi></bdi></td></tr>"
       "</table>",
       {"(M.Sc.)", "ינש", "רואת"}},
      {"<table style='direction:ltr'><tr><td style='direction:rtl'><bdi>רואת&nbsp;ינש <bdi dir=ltr>(M.Sc.)</bdi></bdi></td></tr>"
       "</table>",
       {"(M.Sc.)", "ינש", "רואת"}},
      // Text inside a nested isolate does not decide the direction of the outer one.
      {"<p dir=auto><bdi>Hello</bdi> םולש</p>", {"םולש", "Hello"}},
  };
  for (const Case& c : cases) {
    auto ws = words(render(document("", c.html)));
    ASSERT_FALSE(ws.empty()) << c.html;
    EXPECT_EQ(lineTexts(ws, ws[0].baseline), c.leftToRight) << c.html;
  }
}

TEST(Layout, HebrewLinesAreFilledAndReadInOrder) {
  // Twenty words joined as the pipeline joins them: each word reversed in place, no-break
  // spaces between them. Lines are filled, not broken early because the phrase is long.
  const std::string nbsp = "\xC2\xA0";
  std::string text;
  for (int i = 0; i < 20; ++i) text += (i ? nbsp : "") + std::string(i % 2 ? "רוחב" : "יניצר");
  std::string dump = render(document("", "<div style='width:150pt'>" + text + "</div>"));
  auto ws = words(dump);
  ASSERT_EQ(ws.size(), 20u);
  std::vector<double> baselines;
  for (const Word& w : ws) {
    if (std::find(baselines.begin(), baselines.end(), w.baseline) == baselines.end()) baselines.push_back(w.baseline);
  }
  ASSERT_GT(baselines.size(), 1u);
  // Read right to left, line by line, the words come back in logical order.
  std::vector<std::string> read;
  double firstLineWidth = 0;
  for (double b : baselines) {
    auto line = lineTexts(ws, b);
    for (auto it = line.rbegin(); it != line.rend(); ++it) read.push_back(*it);
    if (b == baselines.front()) {
      double left = 1e9, right = 0;
      for (const Word& w : ws) {
        if (w.baseline == b) left = std::min(left, w.x), right = std::max(right, w.x);
      }
      firstLineWidth = right - left;
    }
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i % 2 ? "רוחב" : "יניצר");
  EXPECT_EQ(read, expected);
  EXPECT_GT(firstLineWidth, 100) << "the first line is filled\n" << dump;
}

TEST(Layout, LatinOnlyLeftToRightDocumentIsUnaffected) {
  std::string html =
      "<html><head><style>body{margin:0;font-size:10pt}</style></head><body><p>one two three</p></body></html>";
  auto ws = words(render(html));
  ASSERT_EQ(ws.size(), 3u);
  EXPECT_NEAR(ws[0].x, 10, 0.05) << "starts at the left margin";
  EXPECT_LT(ws[0].x, ws[1].x);
  EXPECT_LT(ws[1].x, ws[2].x);
}

TEST(Layout, FallbackFontDrawsWhatTheHebrewFaceLacks) {
  // The family list names only the Hebrew face: Latin comes from the fallback fonts.
  std::string dump = render(document("p{font-family:HePDF}", "<p>אבג Latin</p>"));
  auto texts = lines(dump, "text ");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(dump.find("\"אבג\" Noto Sans Hebrew 10.0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Latin\" Noto Sans 10.0"), std::string::npos) << dump;
}

TEST(Layout, LinesBreakAtSpacesOnlyAndLongWordsBreakWhereAllowed) {
  std::string nbsp = "\xC2\xA0";
  // The no-break space keeps two words on one line while they fit on one; they still
  // order right to left.
  auto ws = words(render(document(".w{width:90pt}", "<div class=w>אאאאאא" + nbsp + "בבבבבב גגגגגג</div>")));
  ASSERT_EQ(ws.size(), 3u);
  auto find = [&](const std::string& t) { return *std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == t; }); };
  Word first = find("אאאאאא"), second = find("בבבבבב"), third = find("גגגגגג");
  EXPECT_EQ(first.baseline, second.baseline);
  EXPECT_LT(second.x, first.x);
  EXPECT_GT(third.baseline, first.baseline);

  std::string longWord(60, 'a');
  auto plain = words(render(document(".w{width:60pt}", "<div class=w>" + longWord + "</div>")));
  EXPECT_EQ(plain.size(), 1u) << "no break opportunity: the word overflows";
  auto anywhere = words(render(document(".w{margin-left:230pt;overflow-wrap:anywhere}", "<div class=w>" + longWord + "</div>")));
  ASSERT_GT(anywhere.size(), 2u);
  std::string joined;
  for (const auto& w : anywhere) joined += w.text;
  EXPECT_EQ(joined, longWord);
  auto nowrap = words(render(document(".w{width:30pt;white-space:nowrap}", "<div class=w>א ב ג ד ה ו</div>")));
  for (const auto& w : nowrap) EXPECT_EQ(w.baseline, nowrap[0].baseline);
}

// Lines of one paragraph: the words of each baseline from right to left, top line first.
std::vector<std::vector<Word>> rightToLeftLines(std::vector<Word> ws) {
  std::sort(ws.begin(), ws.end(), [](const Word& a, const Word& b) {
    return std::tie(a.page, a.baseline, b.x) < std::tie(b.page, b.baseline, a.x);
  });
  std::vector<std::vector<Word>> out;
  for (const Word& w : ws) {
    if (out.empty() || std::abs(out.back().front().baseline - w.baseline) > 0.05) out.emplace_back();
    out.back().push_back(w);
  }
  return out;
}

TEST(Layout, RunJoinedByNoBreakSpacesBreaksWhenItCannotFitALine) {
  // A Hebrew note as the pipeline hands it: every word reversed, all joined by no-break
  // spaces. Words are numbered by a Hebrew letter so the reading order can be checked.
  const std::string nbsp = "\xC2\xA0";
  const std::vector<std::string> letters = {"א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט", "י", "כ", "ל"};
  std::string note;
  for (size_t i = 0; i < letters.size(); ++i) note += (i ? nbsp : "") + "םולש" + letters[i];
  struct Case {
    std::string css, html;
    double left, right;
  };
  const Case cases[] = {
      {".w{margin-left:210pt}", "<div class=w>" + note + "</div>", 210, 290},
      // A cell of a left-to-right table whose text breaks anywhere, beside another cell.
      {"table{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr}"
       "td{padding:0;overflow-wrap:anywhere;text-align:right}",
       "<table><colgroup><col style='width:30%'><col style='width:70%'></colgroup><tr><td>" + note +
           "</td><td>בב</td></tr></table>",
       10, 94},
  };
  for (const Case& c : cases) {
    auto ws = words(render(document(c.css, c.html)));
    std::vector<Word> noteWords;
    for (const Word& w : ws) {
      if (w.text != "בב") noteWords.push_back(w);
    }
    ASSERT_EQ(noteWords.size(), letters.size()) << c.html;
    auto rows = rightToLeftLines(noteWords);
    ASSERT_GT(rows.size(), 2u) << "the run wraps";
    size_t next = 0;
    for (const auto& row : rows) {
      for (const Word& w : row) {
        EXPECT_EQ(w.text, "םולש" + letters[next++]) << "read right to left, top line first";
        EXPECT_GE(w.x, c.left - 0.05) << w.text;
      }
      // The right end of the line is the start of its first word.
      EXPECT_LE(row.front().x, c.right) << row.front().text;
    }
  }

  // A word longer than the line breaks where overflow-wrap allows; its reading start (the
  // end of the stored text) comes first.
  std::string word;
  for (int i = 0; i < 4; ++i) {
    for (const auto& l : letters) word += l;
  }
  auto parts = rightToLeftLines(words(render(document(".w{margin-left:230pt;overflow-wrap:anywhere}", "<div class=w>" + word + "</div>"))));
  ASSERT_GT(parts.size(), 2u);
  std::string joined;
  for (const auto& row : parts) {
    ASSERT_EQ(row.size(), 1u);
    EXPECT_GE(row[0].x, 230 - 0.05);
    joined = row[0].text + joined;
  }
  EXPECT_EQ(joined, word);
}

TEST(Layout, TableHeaderRepeatsOnEveryPage) {
  std::string rows;
  for (int i = 1; i <= 120; ++i) rows += "<tr><td>r" + std::to_string(i) + "</td><td>v</td></tr>";
  std::string html = document(
      "table{width:100%;border-collapse:collapse}td,th{border:1px solid #ccc;padding:1px}thead{display:table-header-group}",
      "<table><thead><tr><th>head</th><th>h2</th></tr></thead><tbody>" + rows + "</tbody></table>");
  Document d = smallPage();
  d.pageHeight = 842;
  std::string dump = render(html, d);
  ASSERT_EQ(pages(dump), 3) << dump;
  auto ws = words(dump);
  std::map<int, std::vector<Word>> byPage;
  for (const auto& w : ws) byPage[w.page].push_back(w);
  int seen = 0;
  for (auto& [page, pw] : byPage) {
    std::sort(pw.begin(), pw.end(), [](const Word& a, const Word& b) { return a.baseline < b.baseline; });
    EXPECT_EQ(lineTexts(pw, pw.front().baseline), (std::vector<std::string>{"h2", "head"})) << "page " << page;
    for (const auto& w : pw) {
      if (w.text.starts_with("r")) {
        EXPECT_EQ(w.text, "r" + std::to_string(++seen)) << "rows in order, none lost";
      }
      EXPECT_LT(w.baseline, d.pageHeight - d.marginBottom) << w.text;
    }
  }
  EXPECT_EQ(seen, 120);
  // A rtl table puts its first column on the right.
  Word r1 = *std::find_if(ws.begin(), ws.end(), [](const Word& w) { return w.text == "r1"; });
  Word v = *std::find_if(ws.begin(), ws.end(), [](const Word& w) { return w.text == "v"; });
  EXPECT_GT(r1.x, v.x);
}

TEST(Layout, WithoutHeaderGroupTheHeadDoesNotRepeat) {
  std::string rows;
  for (int i = 1; i <= 60; ++i) rows += "<tr><td>r</td></tr>";
  std::string dump = render(document("", "<table><thead><tr><th>head</th></tr></thead><tbody>" + rows + "</tbody></table>"));
  ASSERT_GT(pages(dump), 1);
  EXPECT_EQ(lines(dump, "text ").size() - 60, 1u);
}

TEST(Layout, FixedTableUsesColumnWidths) {
  std::string html = document(
      "table{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr}td{padding:0;vertical-align:top}",
      "<table><colgroup><col style='width:25%'><col style='width:75%'></colgroup>"
      "<tr><td>a</td><td>b</td></tr></table>");
  auto ws = words(render(html));
  ASSERT_EQ(ws.size(), 2u);
  // ltr table: column 1 is [10, 80), column 2 [80, 290); cells align right (inherited).
  EXPECT_LT(ws[0].x, 80);
  EXPECT_GT(ws[0].x, 60);
  EXPECT_GT(ws[1].x, 270);

}

// Per page of a dump: the lines of one kind of command.
std::vector<std::vector<std::string>> perPage(const std::string& dump, const std::string& prefix) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines(dump, "")) {
    if (line.starts_with("page ")) out.emplace_back();
    else if (line.starts_with(prefix) && !out.empty()) out.back().push_back(line);
  }
  return out;
}

TEST(Layout, TallRowIsSplitBetweenLinesUnderARepeatedHeader) {
  const std::string css =
      "table{width:100%;border-collapse:collapse}thead{display:table-header-group}"
      "td,th{padding:2pt;border:1pt solid #000;vertical-align:top}td p{margin:0}";
  std::string tall;
  for (int i = 1; i <= 24; ++i) tall += "<p>n" + std::to_string(i) + "</p>";
  // 24 lines of 15pt after a 120pt spacer: the row starts on page 1 and ends on page 4.
  const Document d = smallPage();
  std::string dump = render(document(css, "<div style='height:120pt'></div><table><thead><tr><th>head</th></tr></thead>"
                                          "<tbody><tr><td>" + tall + "</td></tr><tr><td>after</td></tr></tbody></table>"), d);
  ASSERT_EQ(pages(dump), 4);
  auto ws = words(dump);
  std::vector<int> linesOnPage(5, 0), headsOnPage(5, 0);
  int expected = 1;
  for (const Word& w : ws) {
    EXPECT_LT(w.baseline, d.pageHeight - d.marginBottom) << w.text << " is drawn in the bottom margin";
    if (w.text == "head") ++headsOnPage[w.page];
    if (w.text.starts_with("n")) {
      EXPECT_EQ(w.text, "n" + std::to_string(expected++)) << "lines continue in order";
      ++linesOnPage[w.page];
    }
  }
  EXPECT_EQ(expected, 25);
  EXPECT_GE(linesOnPage[1], 1) << "the row starts where the space is, not on the next page";
  EXPECT_EQ(headsOnPage, (std::vector<int>{0, 1, 1, 1, 1})) << "the header on every page the table is on";
  // The cell's border is drawn around its part on each page.
  auto borders = perPage(dump, "border ");
  for (size_t p = 0; p < borders.size(); ++p) EXPECT_GE(borders[p].size(), 2u) << "page " << p + 1;

  // A row taller than a page that starts at the top of one is split as well.
  std::string atTop = render(document(css, "<table><tbody><tr><td>" + tall + "</td></tr></tbody></table>"), d);
  for (const Word& w : words(atTop)) EXPECT_LT(w.baseline, d.pageHeight - d.marginBottom) << w.text;
  EXPECT_EQ(words(atTop).size(), 24u);

  // A row that fits in what is left of the page is not split.
  std::string shortRow = render(document(css, "<div style='height:100pt'></div><table><tr><td><p>x1</p><p>x2</p></td></tr></table>"), d);
  for (const Word& w : words(shortRow)) EXPECT_EQ(w.page, 1) << w.text;
}

// What the recording painter drew on one page, as boxes.
struct Drawn {
  struct Box {
    double x, y, w, h;
    std::string what;  // the text, or the fill's colour
    bool clipped = false;
    double Right() const { return x + w; }
    double Bottom() const { return y + h; }
  };
  std::vector<Box> texts, fills;
  std::vector<Box> unclippedRects;  // fills and borders drawn without the page's clip
};

std::vector<Drawn> drawnPages(const std::string& dump) {
  std::vector<Drawn> pages;
  bool clipped = false;
  for (const std::string& line : lines(dump, "")) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "page") pages.emplace_back();
    if (pages.empty()) continue;
    Drawn& page = pages.back();
    if (cmd == "clip") clipped = true;
    if (cmd == "unclip") clipped = false;
    if (cmd == "fill" || cmd == "border") {
      Drawn::Box b;
      in >> b.x >> b.y >> b.w >> b.h >> b.what;
      b.clipped = clipped;
      if (cmd == "fill") page.fills.push_back(b);
      if (!clipped) page.unclippedRects.push_back(b);
    }
    if (cmd == "text") {
      Drawn::Box b;
      double baseline, top, bottom;
      std::sscanf(line.c_str(), "text %lf %lf w %lf", &b.x, &baseline, &b.w);
      size_t q = line.find('"');
      b.what = line.substr(q + 1, line.find('"', q + 1) - q - 1);
      EXPECT_EQ(std::sscanf(line.c_str() + line.rfind(" line "), " line %lf %lf", &top, &bottom), 2) << line;
      b.y = top;
      b.h = bottom - top;
      page.texts.push_back(b);
    }
  }
  return pages;
}

double overlap(const Drawn::Box& a, const Drawn::Box& b) {
  double w = std::min(a.Right(), b.Right()) - std::max(a.x, b.x);
  double h = std::min(a.Bottom(), b.Bottom()) - std::max(a.y, b.y);
  return std::min(w, h);
}

TEST(Layout, NoRowPartOverlapsTheRepeatedHeaderOrLeavesThePage) {
  // The comparison's table: a header that repeats, short rows and notes of several
  // paragraphs, collapsed borders and padding. The space above it is swept so that every
  // kind of row end meets the foot of the page: a last line that fits without its
  // padding, a padding that fits without its border, a row that ends on the page edge.
  const std::string css =
      "table{width:100%;border-collapse:collapse;table-layout:fixed;direction:ltr;font-size:10pt}"
      "thead{display:table-header-group}"
      "th{background:#0e7490;color:#fff;padding:6px 5px;border:1px solid #0e7490;text-align:right}"
      "td{direction:rtl;padding:5px;border:1px solid #e2e8f0;vertical-align:top;text-align:right;"
      "overflow-wrap:anywhere;background:#f8fafc}td p{margin:0 0 4pt 0}";
  std::string rows;
  int wordCount = 0;
  auto word = [&] { return "w" + std::to_string(++wordCount); };
  for (int r = 0; r < 6; ++r) {
    std::string a = word(), b = word();
    rows += "<tr><td>" + a + "</td><td>" + b + "</td><td>ש" + std::to_string(r) + "</td></tr>";
    std::string note;
    for (int p = 0; p < 1 + r % 3; ++p) {
      note += "<p>";
      for (int k = 0; k < 4 + 3 * r; ++k) note += word() + " ";
      note += "</p>";
    }
    rows += "<tr><td>" + note + "</td><td>" + word() + "</td><td>ה" + std::to_string(r) + "</td></tr>";
  }
  const std::string table = "<table><colgroup><col style='width:41%'><col style='width:41%'><col style='width:18%'>"
                            "</colgroup><thead><tr><th>HA</th><th>HB</th><th>HF</th></tr></thead><tbody>" +
                            rows + "</tbody></table>";
  const Document d = smallPage();
  const Drawn::Box content{10, 10, 280, 180, "", false};
  for (double spacer = 0; spacer < 180; spacer += 0.85) {
    SCOPED_TRACE("space above the table: " + std::to_string(spacer) + "pt");
    std::string dump = render(document(css, "<div style='height:" + std::to_string(spacer) + "pt'></div>" + table), d);
    std::vector<Drawn> pages = drawnPages(dump);
    std::set<std::string> seen;
    for (size_t p = 0; p < pages.size(); ++p) {
      const Drawn& page = pages[p];
      std::vector<Drawn::Box> header;
      for (const auto& f : page.fills) {
        if (f.what == "#0e7490") header.push_back(f);
      }
      for (size_t i = 0; i < page.texts.size(); ++i) {
        const Drawn::Box& t = page.texts[i];
        EXPECT_TRUE(t.y >= content.y - 0.05 && t.Bottom() <= content.Bottom() + 0.05 && t.x >= content.x - 0.05 &&
                    t.Right() <= content.Right() + 0.05)
            << "\"" << t.what << "\" outside the content box on page " << p + 1;
        for (size_t j = i + 1; j < page.texts.size(); ++j) {
          EXPECT_LE(overlap(t, page.texts[j]), 0.05) << "\"" << t.what << "\" and \"" << page.texts[j].what
                                                     << "\" overlap on page " << p + 1;
        }
        if (!t.what.starts_with("H")) {
          for (const auto& h : header) EXPECT_LE(overlap(t, h), 0.05) << "\"" << t.what << "\" under the header";
        }
        if (t.what.starts_with("w")) EXPECT_TRUE(seen.insert(t.what).second) << t.what << " drawn twice";
      }
      for (const auto& f : page.fills) {
        if (f.what == "#f8fafc") {
          for (const auto& h : header) EXPECT_LE(overlap(f, h), 0.8) << "a cell drawn under the header on page " << p + 1;
        }
      }
      for (const auto& r : page.unclippedRects) {
        EXPECT_TRUE(r.y >= content.y - 0.8 && r.Bottom() <= content.Bottom() + 0.8)
            << "a box outside the content box on page " << p + 1 << ": " << r.y << " " << r.Bottom();
      }
      if (p > 0) EXPECT_FALSE(header.empty()) << "no header on page " << p + 1;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(wordCount)) << "every word drawn";
    if (HasFailure()) {
      ADD_FAILURE() << dump;
      break;
    }
  }
}

TEST(Layout, HeadingIsKeptWithItsParagraph) {
  // The spacer leaves room for the heading's line but not for the paragraph's first line.
  std::string html = document("", "<div style='height:150pt'></div><h2>ותרתוכ</h2><p>הקספ</p>");
  auto ws = words(render(html));
  ASSERT_EQ(ws.size(), 2u);
  EXPECT_EQ(ws[0].page, 2);
  EXPECT_EQ(ws[1].page, 2);
  // Without the avoid rule the heading stays on page 1.
  auto loose = words(render(document("h2{page-break-after:auto}", "<div style='height:150pt'></div><h2>ותרתוכ</h2><p>הקספ</p>")));
  EXPECT_EQ(loose[0].page, 1);
  EXPECT_EQ(loose[1].page, 2);
}

TEST(Layout, PageBreakAfterAlwaysStartsANewPage) {
  auto ws = words(render(document("", "<p style='page-break-after:always'>א</p><p>ב</p>")));
  ASSERT_EQ(ws.size(), 2u);
  EXPECT_EQ(ws[0].page, 1);
  EXPECT_EQ(ws[1].page, 2);
  EXPECT_NEAR(ws[1].baseline, ws[0].baseline, 0.05) << "at the top of its page";
}

TEST(Layout, AnAbsurdlyTallBoxIsRefusedNotPaginated) {
  // Once millions of pages, each holding a copy of the box: gigabytes before any output.
  for (const char* css : {"div{padding:1e9px}", "div{height:1e12px;background:#eee}"}) {
    EXPECT_THROW(render(document(css, "<div>א</div>")), ConvertError) << css;
  }
  for (const char* css : {"td{padding:1e9px}", "td{height:1e12px}"}) {
    EXPECT_THROW(render(document(css, "<table><tr><td>א</td></tr></table>")), ConvertError) << css;
  }
}

TEST(Layout, ImageScaledWithObjectFitCover) {
  std::string html = document(".ph img{width:64px;height:64px;object-fit:cover;border-radius:8px}",
                              std::string("<div class=ph><img src=\"") + kPng2x1 + "\"></div>");
  auto images = lines(render(html), "image ");
  ASSERT_EQ(images.size(), 1u);
  // A 2x1 image covering a 48x48 box is drawn 96x48, centred, clipped to the box.
  std::istringstream in(images[0]);
  std::string cmd, clip;
  double x, y, w, h, cx, cy, cw, ch;
  in >> cmd >> x >> y >> w >> h >> clip >> cx >> cy >> cw >> ch;
  EXPECT_NEAR(w, 96, 0.05);
  EXPECT_NEAR(h, 48, 0.05);
  EXPECT_NEAR(cw, 48, 0.05);
  EXPECT_NEAR(ch, 48, 0.05);
  EXPECT_NEAR(x + w / 2, cx + cw / 2, 0.05);
  EXPECT_NE(images[0].find("radius"), std::string::npos);
  EXPECT_NEAR(cx + cw, 290, 0.05) << "right-aligned in a rtl block";

  std::string broken = render(document("", "<p><img src='data:image/png;base64,AAAA' width=20 height=10>א</p>"));
  EXPECT_TRUE(lines(broken, "image ").empty());
  EXPECT_EQ(lines(broken, "placeholder ").size(), 1u) << "an undecodable image keeps its box, marked";
  EXPECT_EQ(lines(broken, "text ").size(), 1u);
}

TEST(Layout, InlinePhotosWrapIntoRowsInsideTheirBox) {
  // Fourteen photos written without spaces between them, as the documents write them,
  // in a box that holds eight in a row.
  std::string imgs;
  for (int i = 0; i < 14; ++i) imgs += std::string("<img src=\"") + kPng2x1 + "\">";
  std::string dump = render(document(".photos img{width:24pt;height:24pt;margin:0 3pt 3pt 0}",
                                     "<div class=photos style='width:220pt'>" + imgs + "</div>"));
  auto images = lines(dump, "image ");
  ASSERT_EQ(images.size(), 14u);
  std::set<double> rows;
  for (const std::string& line : images) {
    std::istringstream in(line);
    std::string cmd;
    double x, y, w, h;
    in >> cmd >> x >> y >> w >> h;
    rows.insert(y);
    EXPECT_GE(x, 290 - 220 - 0.01) << line;  // the box is right-aligned in the rtl page: [70, 290]
    EXPECT_LE(x + w, 290 + 0.01) << line;
  }
  EXPECT_EQ(rows.size(), 2u) << "two rows of photos";
}

TEST(Layout, ContentsLinksPointAtHeadingDestinations) {
  std::string html = document(
      ".xPdfTOCList{margin:0;padding:0 1.2em;list-style:disc}.xPdfTOCLevel2{margin-inline-start:1em}",
      "<div class=\"xPdfTOC\"><h1 style=\"bookmark-level:1\">ןכות</h1><ul class=\"xPdfTOCList\">"
      "<li class=\"xPdfTOCItem xPdfTOCLevel1\"><a href=\"#xpdf-h-1\">אבמ</a></li>"
      "<li class=\"xPdfTOCItem xPdfTOCLevel2\"><a href=\"#intro\">קרפ</a></li>"
      "<li><a href=\"#missing\">רסח</a></li></ul></div>"
      "<div style=\"page-break-after:always;\"></div>"
      "<h1 id=\"xpdf-h-1\" style=\"bookmark-level:1\">אבמ</h1><p>א</p><h2 id=\"intro\">קרפ</h2><p>ב</p>");
  Document d = smallPage();
  d.outline = true;
  std::string dump = render(html, d);
  auto links = lines(dump, "link ");
  ASSERT_EQ(links.size(), 2u) << "a link to a missing id is dropped";
  EXPECT_NE(links[0].find("#xpdf-h-1"), std::string::npos);
  EXPECT_NE(links[1].find("#intro"), std::string::npos);
  auto dests = lines(dump, "dest ");
  ASSERT_EQ(dests.size(), 2u);
  auto outline = lines(dump, "outline ");
  ASSERT_EQ(outline.size(), 3u);
  EXPECT_EQ(outline[0], "outline 1 \"ןכות\" page 1 10.0");
  EXPECT_EQ(outline[1], "outline 1 \"אבמ\" page 2 10.0");
  EXPECT_NE(outline[2].find("outline 2 \"קרפ\" page 2"), std::string::npos);
  // Markers hang on the right of rtl list items; the level-2 item is indented.
  auto ws = words(dump);
  auto find = [&](const std::string& t) { return *std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == t; }); };
  Word bullet = find("\u2022");
  EXPECT_GT(bullet.x, find("אבמ").x);
  EXPECT_LT(find("קרפ").x + 0.1, find("אבמ").x + 0.1);
}

}  // namespace
}  // namespace kelvarinth::typeset
