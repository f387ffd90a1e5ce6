/*
 * Pins the HTML that candidatePDFHTML and comparePDFHTML return, along with the escaping,
 * matching, date and photo helpers beneath them. bodyOf and rowsOf cut a document into pieces, so
 * a test can compare the body or single rows without repeating the style sheet. Tests that need no
 * photo file pass a null repository. The photo tests build a PhotoStore, which writes files under
 * a temporary home for candidate 7, the same ID that named gives its candidates. Expected markup
 * is spelled out in full, so a changed tag, class or row order fails here.
 */
#include "app/documents.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "photos/base64.hpp"
#include "store/store.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Passed in as ready text, so the expected footer does not depend on the day the tests run.
constexpr std::string_view kDate = "14/12/2026";

// The document after its style block.
std::string bodyOf(const std::string& html) {
  // The line break belongs to the marker, so the returned body begins exactly at its first tag.
  const std::string end = "</style>\n";
  const auto at = html.find(end);
  // An EXPECT, because gtest's ASSERT forms return void and do not compile in a function that
  // returns a string.
  EXPECT_TRUE(html.starts_with("\n<style>")) << html.substr(0, 40);
  // Without the check, npos plus the marker's nine bytes would wrap round to 8 and quietly drop
  // the first eight characters. Returning everything makes the caller's comparison fail visibly.
  return at == std::string::npos ? html : html.substr(at + end.size());
}

// The label cells of a card or comparison, in order, with the values beside them.
std::vector<std::string> rowsOf(const std::string& html) {
  std::vector<std::string> rows;
  // The tag is searched without its closing bracket so that rows with a class, such as matched
  // ones, are found too. On a comparison this also picks up the row of the name table and the
  // header row.
  for (size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1)) {
    const auto end = html.find("</tr>", at);
    // The 5 is the length of "</tr>", so each piece holds the whole row with both of its tags.
    rows.push_back(html.substr(at, end + 5 - at));
  }
  return rows;
}

// The ID must stay 7: PhotoStore::file writes under that candidate, and the photo strip test
// expects "card 7" in its markup.
candidate::Candidate named(std::string first, std::string last) {
  candidate::Candidate c;
  c.ID = 7;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  return c;
}

// The two functions part ways only on text that is empty after trimming: escape gives a dash to
// print, escapeRaw gives nothing. Trimming takes non-breaking spaces as well, while a line break
// inside the text stays.
TEST(Escaping, TrimsThenEscapesTheFiveCharacters) {
  struct Case {
    std::string in, escaped, raw;
  } cases[] = {
      {"  a<b & 'c\" > ", "a&lt;b &amp; &#39;c&#34; &gt;", "a&lt;b &amp; &#39;c&#34; &gt;"},
      {"", "—", ""},
      {" \t\n ", "—", ""},
      {"\u00a0שלום\u00a0", "שלום", "שלום"},
      {"line\nbreak", "line\nbreak", "line\nbreak"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape(c.in), c.escaped) << c.in;
    EXPECT_EQ(escapeRaw(c.in), c.raw) << c.in;
  }
}

// A dash counts as no value, even with blanks around it, so two unfilled sides do not match. "0"
// does match "0" here, although the card leaves out an education of "0". Case is ignored beyond
// ASCII too, as the accented pair shows.
TEST(ValuesMatch, NeedsTwoGivenValuesEqualAfterTrimAndCase) {
  struct Case {
    std::string a, b;
    bool match;
  } cases[] = {
      {"Haifa ", "haifa", true}, {"חיפה", " חיפה", true}, {"Haifa", "Hadera", false}, {"", "", false},
      {"  ", " ", false},        {"—", "—", false},       {" — ", "—", false},        {"0", "0", true},
      {"ÉCOLE", "école", true},
  };
  for (const auto& c : cases) EXPECT_EQ(valuesMatch(c.a, c.b), c.match) << c.a << " | " << c.b;
}

TEST(FooterDate, DayMonthYearWithLeadingZeros) {
  EXPECT_EQ(footerDate(year{2026} / December / 14), "14/12/2026");
  EXPECT_EQ(footerDate(year{2025} / January / 5), "05/01/2025");
}

// Comparing the whole body also proves what is absent: education, city, address and the private
// notes must leave no trace. In the markup the value cell comes before the label cell.
TEST(CardDocument, PrintsGivenRowsInOrderWithTheLabelOnTheRight) {
  candidate::Candidate c = named("  Aaa", "B<b");
  c.Gender = "male";
  c.Age = 30;
  // Differs from Age on purpose: the age row must show 31, as a positive Hebrew age wins over the
  // plain one.
  c.HebrewAge = 31;
  c.Phone = "050-1";
  c.Email = "a&b@x.io";
  c.Education = "0";   // a zero is no value
  c.City = "—";        // nor is a dash
  c.Address = "   ";   // nor blanks
  c.HeightCM = 178;
  c.ShadchanNotes = "say \"hi\" 'now'.";
  c.PrivateNotes = "never printed";
  // A list that exists but is empty, which prints the same "no photos" paragraph as having no
  // list.
  c.Photos.emplace();

  const std::string html = candidatePDFHTML(nullptr, c, kDate);
  // Phone and e-mail are forced left to right inside the right-to-left page, while the notes take
  // their direction from their own text through dir="auto".
  EXPECT_EQ(bodyOf(html),
            "<div class=\"pdf-wrap\"><h1 class=\"pdf-card-name\"><bdi>Aaa B&lt;b</bdi></h1>"
            "<p class=\"photos-empty\">אין תמונות</p>"
            "<table class=\"card\"><colgroup><col style=\"width:72%\" /><col style=\"width:28%\" /></colgroup><tbody>"
            "<tr><td><bdi>Aaa B&lt;b</bdi></td><td class=\"field\">שם</td></tr>"
            "<tr><td><bdi>זכר</bdi></td><td class=\"field\">מין</td></tr>"
            "<tr><td><bdi>31</bdi></td><td class=\"field\">גיל</td></tr>"
            "<tr><td><bdi dir=\"ltr\">050-1</bdi></td><td class=\"field\">טלפון</td></tr>"
            "<tr><td><bdi dir=\"ltr\">a&amp;b@x.io</bdi></td><td class=\"field\">דוא״ל</td></tr>"
            "<tr><td><bdi>178 ס״מ</bdi></td><td class=\"field\">גובה</td></tr>"
            "<tr><td class=\"note\"><p dir=\"auto\">say &#34;hi&#34; &#39;now&#39;.</p></td><td class=\"field\">הערות שדכן</td></tr>"
            "</tbody></table><div class=\"pdf-foot\" aria-hidden=\"true\">הופק מתוכנת קלברינת · 14/12/2026</div></div>");
}

TEST(CardDocument, FirstNameOnlyPrintsTheNameRowAlone) {
  const std::string html = candidatePDFHTML(nullptr, named("Aaa", ""), kDate);
  EXPECT_EQ(rowsOf(html), std::vector<std::string>{"<tr><td><bdi>Aaa</bdi></td><td class=\"field\">שם</td></tr>"});
}

// Checks labels and their order only; the values are there to make each row appear. First and last
// name share one row, so the 19 other fields give 20 rows.
TEST(CardDocument, EveryFieldHasItsRow) {
  candidate::Candidate c = named("Aaa", "Bbb");
  c.Gender = "female";
  c.Age = 25;
  c.HebrewBirthLabel = "ה׳ באב תש״ס";
  c.Phone = "1";
  c.Phone2 = "2";
  c.Email = "3";
  c.City = "4";
  c.Address = "5";
  c.Community = "6";
  c.Kehillah = "7";
  c.Religiosity = "8";
  c.Style = "9";
  c.Education = "10";
  c.Occupation = "11";
  c.Workplace = "12";
  c.HeightCM = 160;
  c.Personality = "13";
  c.Hobbies = "14";
  c.ShadchanNotes = "15";
  const char* labels[] = {"שם",    "מין",   "גיל",   "תאריך עברי", "טלפון",      "טלפון נוסף", "דוא״ל",
                          "יישוב", "כתובת", "עדה",   "קהילה",      "רמת דתיות", "סגנון",      "השכלה",
                          "עיסוק", "מקום עבודה", "גובה", "אישיות", "תחביבים", "הערות שדכן"};
  const auto rows = rowsOf(candidatePDFHTML(nullptr, c, kDate));
  // Must stop the test on a mismatch, since the loop below would index past the end of labels if
  // there were more rows than expected.
  ASSERT_EQ(rows.size(), std::size(labels));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].ends_with(std::string("<td class=\"field\">") + labels[i] + "</td></tr>")) << rows[i];
  }
}

TEST(Documents, GenderAgeAndHeightRules) {
  // The card falls back to Age only when the Hebrew age is 0, the comparison also when it is
  // negative: with -1 and 31 the card has no age row but the comparison shows 31. Gender is
  // translated only for the exact codes, so "Male" prints as it stands and " female " is merely
  // trimmed. A height of zero or less drops its row.
  struct Case {
    std::string gender;
    std::int64_t hebrewAge, age, height;
    std::string gen, cardAge, compareAge, heightText;  // "" = row left out
  } cases[] = {
      {"male", 0, 31, 0, "זכר", "31", "31", ""},
      {"female", -1, 31, -5, "נקבה", "", "31", ""},
      {"Male", 25, 31, 1, "Male", "25", "25", "1 ס״מ"},
      {" female ", 0, 0, 0, "female", "", "", ""},
  };
  // Finds the label cell first and then walks back to the nearest "<td>" before it. This suits
  // plain value cells only, as a note cell opens with a class. A missing row gives "", the same
  // mark the case table uses.
  auto cellOf = [](const std::string& html, const std::string& label) -> std::string {
    const std::string tail = "</td><td class=\"field\">" + label + "</td></tr>";
    const auto at = html.find(tail);
    if (at == std::string::npos) return "";
    const std::string cell = html.substr(html.rfind("<td>", at) + 4, at - html.rfind("<td>", at) - 4);
    // Drops "<bdi>" (5 characters) and "</bdi>" (6), hence 11: "<bdi>31</bdi>" has 13 characters
    // and leaves "31".
    return cell.starts_with("<bdi>") ? cell.substr(5, cell.size() - 11) : cell;
  };
  for (const auto& k : cases) {
    candidate::Candidate c = named("Aaa", "");
    c.Gender = k.gender;
    c.HebrewAge = k.hebrewAge;
    c.Age = k.age;
    c.HeightCM = k.height;
    const std::string card = candidatePDFHTML(nullptr, c, kDate);
    EXPECT_EQ(cellOf(card, "מין"), k.gen) << k.gender;
    EXPECT_EQ(cellOf(card, "גיל"), k.cardAge) << k.hebrewAge << "/" << k.age;
    EXPECT_EQ(cellOf(card, "גובה"), k.heightText) << k.height;
    // The comparison's other side is blank, so a value shows as the cell before its em dash.
    const std::string cmp = comparePDFHTML(nullptr, 0, c, named("Ddd", ""), kDate);
    // The cell must be found exactly when an age is expected. With an empty compareAge the search
    // is for an empty bdi, which must not be printed.
    EXPECT_EQ(cmp.find("<td><bdi>" + k.compareAge + "</bdi></td><td>—</td><td class=\"field\">גיל</td>") !=
                  std::string::npos,
              !k.compareAge.empty())
        << k.hebrewAge << "/" << k.age;
  }
}

// A row appears when at least one side has a value, so the blank phone and the two dashed
// educations print nothing. "Haifa " and "haifa" mark their row as a match, yet each side keeps
// its own spelling.
TEST(CompareDocument, MarksMatchesAndPrintsDashesForBlankSides) {
  candidate::Candidate a = named("Aaa", "Bbb");
  a.Gender = "male";
  a.Age = 31;
  // A negative Hebrew age makes the comparison use Age, so 31 is printed.
  a.HebrewAge = -1;
  a.City = "Haifa ";
  a.Phone = "   ";
  a.Education = "—";
  // Blank on this side only: its cell becomes a plain dash, while the other side still gets a note
  // cell.
  a.Personality = "   ";
  candidate::Candidate b = named("Ddd", "Eee");
  b.Gender = "female";
  b.City = "haifa";
  b.Education = "—";
  b.Occupation = "x";
  b.HeightCM = 165;
  b.Personality = "kind & <calm>";

  EXPECT_EQ(bodyOf(comparePDFHTML(nullptr, 87, a, b, "01/02/2025")),
            "<div class=\"pdf-wrap\"><h1 class=\"pdf-title\">השוואת התאמה</h1>"
            "<div class=\"pdf-score\"><span class=\"pdf-score-value\">87%</span></div>"
            "<table class=\"pair-head\"><colgroup><col style=\"width:50%\" /><col style=\"width:50%\" /></colgroup><tr>"
            "<td><h2 class=\"name\"><bdi>Aaa Bbb</bdi></h2><p class=\"photos-empty\">אין תמונות</p></td>"
            "<td><h2 class=\"name\"><bdi>Ddd Eee</bdi></h2><p class=\"photos-empty\">אין תמונות</p></td></tr></table>"
            "<table class=\"compare\"><colgroup><col style=\"width:41%\" /><col style=\"width:41%\" />"
            "<col style=\"width:18%\" /></colgroup><thead><tr><th><bdi>Aaa Bbb</bdi></th><th><bdi>Ddd Eee</bdi></th>"
            "<th class=\"field\">שדה</th></tr></thead><tbody>"
            "<tr><td><bdi>Aaa Bbb</bdi></td><td><bdi>Ddd Eee</bdi></td><td class=\"field\">שם</td></tr>"
            "<tr><td><bdi>זכר</bdi></td><td><bdi>נקבה</bdi></td><td class=\"field\">מין</td></tr>"
            "<tr><td><bdi>31</bdi></td><td>—</td><td class=\"field\">גיל</td></tr>"
            "<tr class=\"match\"><td><bdi>Haifa</bdi></td><td><bdi>haifa</bdi></td><td class=\"field\">יישוב</td></tr>"
            "<tr><td>—</td><td><bdi>x</bdi></td><td class=\"field\">עיסוק</td></tr>"
            "<tr><td>—</td><td><bdi>165 ס״מ</bdi></td><td class=\"field\">גובה</td></tr>"
            "<tr><td>—</td><td class=\"note\"><p dir=\"auto\">kind &amp; &lt;calm&gt;</p></td><td class=\"field\">אישיות</td></tr>"
            "</tbody></table><div class=\"pdf-foot\" aria-hidden=\"true\">הופק מתוכנת קלברינת · 01/02/2025</div></div>");
}

TEST(Documents, ShareOneStyleBlock) {
  const std::string card = candidatePDFHTML(nullptr, named("Aaa", ""), kDate);
  const std::string cmp = comparePDFHTML(nullptr, 0, named("Aaa", ""), named("Bbb", ""), kDate);
  // What is left of the card once the length of its body is taken off the end, that is, everything
  // up to and including the style block.
  const std::string style = card.substr(0, card.size() - bodyOf(card).size());
  EXPECT_TRUE(cmp.starts_with(style));
  // If the marker were missing, style would be empty and the check above would pass for any
  // document; this line rules that out.
  EXPECT_TRUE(style.ends_with("</style>\n"));
}

// A real photo store over a real database file, with photo files written by hand so the
// media type comes only from their first bytes.
struct PhotoStore {
  // The order of the members matters: the database file lies inside home and repo is built on *db.
  // Destruction runs the other way, so both are gone before home is.
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  photos::Repo repo{*db, home.Root()};

  // Gives the returned photo a file name but no DataURL, so its content has to come from the file.
  // The record lives in memory only; no row is added here.
  photos::Photo file(const std::string& name, const std::string& bytes) {
    const fs::path path = repo.AbsolutePath(7, name);
    // An ofstream does not create folders, so without this the write would fail silently.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // they are read back. Binary mode keeps the line breaks in the PNG signature unchanged on
    // Windows.
    std::ofstream(path, std::ios::binary) << bytes;
    photos::Photo p;
    p.CandidateID = 7;
    p.Filename = name;
    return p;
  }
};

// Bytes that fit no known signature are reported as JPEG. Strings holding NUL bytes are given an
// explicit length, since a plain literal would end at the first NUL.
TEST(PhotoDataURL, MediaTypeFromTheFirstBytes) {
  PhotoStore s;
  struct Case {
    std::string bytes, type;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {std::string("\x89PNG\r\n\x1a", 7), "image/jpeg"},  // too short to be a PNG
      {std::string("RIFF\0\0\0\0WAVEx", 13), "image/webp"},  // any RIFF container
      {"RIFF1234567", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {"GIF87a...", "image/gif"},
      {"GIF88a...", "image/jpeg"},
      {std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
      {"plain text", "image/jpeg"},
  };
  // Gives each case a file of its own, p0, p1 and so on, with no extension that could hint at the
  // type.
  int n = 0;
  for (const auto& c : cases) {
    const photos::Photo p = s.file("p" + std::to_string(n++), c.bytes);
    EXPECT_EQ(photoDataURL(&s.repo, 7, p), "data:" + c.type + ";base64," + photos::Base64Encode(c.bytes))
        << c.type;
  }
}

TEST(PhotoDataURL, StoredImageURLFirstThenTheFile) {
  PhotoStore s;
  // The file is a PNG while the stored URL says image/x, so the result shows which of the two
  // sources was used.
  photos::Photo p = s.file("a.png", std::string("\x89PNG\r\n\x1a\n", 8));
  p.DataURL = "data:image/x;base64,AAAA";
  EXPECT_EQ(photoDataURL(&s.repo, 7, p), p.DataURL);
  p.DataURL = "data:text/plain;base64,AAAA";  // not an image: read the file instead
  EXPECT_TRUE(photoDataURL(&s.repo, 7, p).starts_with("data:image/png;base64,"));
  // The stored URL is still the text one, and without a repository there is no file to turn to.
  EXPECT_EQ(photoDataURL(nullptr, 7, p), "");

  // An empty file gives no URL at all, not one with empty data.
  photos::Photo empty = s.file("empty.jpg", "");
  EXPECT_EQ(photoDataURL(&s.repo, 7, empty), "");
  photos::Photo missing;
  missing.Filename = "gone.jpg";
  EXPECT_EQ(photoDataURL(&s.repo, 7, missing), "");
  EXPECT_EQ(photoDataURL(&s.repo, 7, photos::Photo{}), "");
}

TEST(PhotoStrip, EveryPhotoInOrderAnUnreadableOneAsAnEmptyBoxNamedForTheLog) {
  PhotoStore s;
  candidate::Candidate c = named("Aaa", "");
  const std::string noPhotos = "<p class=\"photos-empty\">אין תמונות</p>";
  EXPECT_EQ(photoImgTags(&s.repo, c), noPhotos);  // no list at all
  c.Photos.emplace();
  EXPECT_EQ(photoImgTags(&s.repo, c), noPhotos);

  // Has neither a DataURL nor a file on disk, and its name holds angle brackets to show that
  // data-source is escaped.
  photos::Photo gone;
  gone.Filename = "gone <1>.jpg";
  photos::Photo first;
  first.DataURL = "data:image/png;base64,AAAA";
  const photos::Photo second = s.file("b.gif", "GIF89a");
  c.Photos = std::vector<photos::Photo>{first, gone, second};
  // The unreadable photo keeps its place, so the numbering still runs to 3. A photo without a file
  // name is identified by its position, the others by their file name.
  EXPECT_EQ(photoImgTags(&s.repo, c),
            "<div class=\"photos\">"
            "<img src=\"data:image/png;base64,AAAA\" alt=\"Aaa — תמונה 1 מתוך 3\" data-source=\"card 7 photo 1\" />"
            "<img src=\"\" alt=\"Aaa — תמונה 2 מתוך 3\" data-source=\"card 7 photo file gone &lt;1&gt;.jpg\" />"
            "<img src=\"data:image/gif;base64,R0lGODlh\" alt=\"Aaa — תמונה 3 מתוך 3\" data-source=\"card 7 photo file b.gif\" />"
            "</div>");
  // The strip must follow the name heading directly, with nothing between them.
  EXPECT_NE(candidatePDFHTML(&s.repo, c, kDate).find("</h1><div class=\"photos\"><img"), std::string::npos);
}

}  // namespace
}  // namespace kelvarinth::app
