/*
 * Runs whole imports against a throwaway database and compares the cards that come out. File bytes
 * are built in memory or through a temporary workbook, then go through ReadGrid, FindLayout,
 * GuessMapping, ReadAndCheck and ImportLog::Commit, in that order, because each step needs the
 * result of the one before. Importer bundles that path with its own repository and log, so tests
 * share no cards. Later tests add duplicate decisions, undo, cancelling and the way back from an
 * export.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "candidate/test_db.hpp"
#include "cardfile/export.hpp"
#include "cardfile/fields.hpp"
#include "cardfile/import.hpp"
#include "spreadsheet/grid.hpp"
#include "spreadsheet/write.hpp"

namespace kelvarinth::cardfile {
namespace {

namespace fs = std::filesystem;
using candidate::Candidate;

// Binary mode keeps the bytes as they are on disk; newline translation on some platforms would
// corrupt a workbook.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A workbook made the way a spreadsheet program saves one. A cell "#35916" is written as a
// number; merges are {row, first column, last column}.
struct Merge {
  int row, first, last;
};
// Returns the bytes of the saved file, not its path. Calls with the same directory overwrite one
// fixture.xlsx, which works because each result is read back before the next call.
std::string workbook(const fs::path& dir, const std::vector<std::vector<std::string>>& rows,
                     const std::vector<Merge>& merges = {}) {
  const fs::path path = dir / "fixture.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  // A merge takes its text from its first cell in `rows`; whatever stands in the other covered
  // cells is ignored.
  for (const Merge& m : merges) {
    const std::string& text = rows[m.row][m.first];
    worksheet_merge_range(ws, m.row, m.first, m.row, m.last, text.c_str(), nullptr);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      // Cells under a merge are already written by worksheet_merge_range, so writing them again
      // would replace what the merge put there.
      const bool merged = std::ranges::any_of(merges, [&](const Merge& m) {
        return m.row == static_cast<int>(r) && static_cast<int>(c) >= m.first && static_cast<int>(c) <= m.last;
      });
      if (v.empty() || merged) continue;
      // "#35916" becomes the number 35916, the way a date cell is stored; "050-1234567" stays text
      // and keeps its leading zero.
      if (v[0] == '#') {
        worksheet_write_number(ws, r, c, std::stod(v.substr(1)), nullptr);
      } else {
        worksheet_write_string(ws, r, c, v.c_str(), nullptr);
      }
    }
  }
  // The library writes the file on close, so the bytes can only be read after it. EXPECT is used
  // because ASSERT needs a function returning void.
  EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
  return readFile(path);
}

// Hebrew letters shrink from two bytes in UTF-8 to one here, so the buffer is large enough and is
// cut to the length ICU reports.
std::string windows1255(const std::string& utf8) {
  std::string out(utf8.size() + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_convert("windows-1255", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(n);
  return out;
}

// The fields the tables below compare, as "key=value" lines of the non-empty ones.
std::string describe(const Candidate& c) {
  std::string out;
  for (const Field& f : Fields()) {
    if (IsEmpty(c, f)) continue;
    // A field points either at a text member or at a number member; a number is printed in
    // decimal, as in "heightCm=165".
    out += std::string(f.key) + "=" + (f.text ? c.*f.text : std::to_string(c.*f.number)) + "\n";
  }
  return out;
}

struct Importer {
  candidate::TestDB t;
  // Declared after `t` because it is initialised from the open database, and members are built in
  // declaration order.
  ImportLog log{*t.db};

  // Reads the file with the guessed mapping and creates what it reads.
  Summary importAll(const std::string& name, const std::string& bytes, Options o = {}) {
    const spreadsheet::Grid g = spreadsheet::ReadGrid(name, bytes);
    const Layout layout = FindLayout(g);
    // `o` is a copy, so the guess doesn't reach the caller's options. A mapping given by the test
    // is used unchanged.
    if (o.mapping.empty()) o.mapping = GuessMapping(layout.headers);
    // The year is fixed at 2026 so that two-digit years read the same whenever the tests run.
    const Checked checked = ReadAndCheck(t.repo, g, o, 2026, {});
    return log.Commit(t.repo, name, layout.headers, checked, o, {});
  }

  // Sorted by ID, so that tests can take cards()[0] as the first card created and compare lists in
  // file order.
  std::vector<Candidate> cards() {
    auto all = t.repo.Search({});
    std::ranges::sort(all, {}, &Candidate::ID);
    return all;
  }
};

TEST(ImportFilesTest, RealLookingFilesGiveTheirCards) {
  testsupport::TempHome dir;
  struct Case {
    const char* what;
    std::string name, bytes;
    std::vector<std::string> want;  // describe() of each card, in file order
  };
  // Three cases with different encodings, delimiters and date forms must all end in exactly this
  // card.
  const std::string sara =
      "firstName=שרה\nlastName=לוי\ngender=female\nbirthDate=1998-05-01\nphone=050-1234567\ncity=ירושלים\n";
  // Each case pairs a file with its expected cards. In the first, 35916 days give 1998-05-01 and
  // 35023 give 1995-11-20, the text "1.65" and the number 180 are both heights, and a phone stored
  // as a number comes back without a leading zero. In the merged case the real headers are in the
  // second row, and the one phone header must serve both phone and phone2.
  const Case cases[] = {
      {"Hebrew headers, Excel day numbers, heights in metres", "רשימה.xlsx",
       workbook(dir.Root(), {{"שם פרטי", "שם משפחה", "מין", "ת. לידה", "טלפון נייד", "עיר", "עדה", "קהילה", "גובה"},
                             {"שרה", "לוי", "נ", "#35916", "050-1234567", "ירושלים", "אשכנזי", "", "1.65"},
                             {"דוד", "כהן", "ז", "#35023", "#522222222", "בני ברק", "", "גור", "#180"}}),
       {"firstName=שרה\nlastName=לוי\ngender=female\nbirthDate=1998-05-01\nphone=050-1234567\ncity=ירושלים\n"
        "community=אשכנזי\nheightCm=165\n",
        "firstName=דוד\nlastName=כהן\ngender=male\nbirthDate=1995-11-20\nphone=522222222\ncity=בני ברק\n"
        "kehillah=גור\nheightCm=180\n"}},
      {"English headers, commas, quoted text", "list.csv",
       "First name,Last name,Gender,Birth date,Mobile,City,Notes\r\n"
       "Sarah,Levi,F,01/05/1998,+972 50-123-4567,\"Jerusalem, Old City\",\"likes \"\"books\"\"\"\r\n",
       {"firstName=Sarah\nlastName=Levi\ngender=female\nbirthDate=1998-05-01\nphone=+972 50-123-4567\n"
        "city=Jerusalem, Old City\nshadchanNotes=likes \"books\"\n"}},
      {"Windows-1255 with semicolons and d.m.yy", "old.csv",
       windows1255("שם פרטי;שם משפחה;מין;תאריך לידה;טלפון;עיר\r\nשרה;לוי;נקבה;1.5.98;050-1234567;ירושלים\r\n"),
       {sara}},
      {"UTF-8 with a byte order mark, tabs and ISO dates", "tabs.tsv",
       "\xEF\xBB\xBFשם פרטי\tשם משפחה\tמין\tBirth date\tטלפון\tעיר\n"
       "שרה\tלוי\tF\t1998-05-01\t050-1234567\tירושלים\n",
       {sara}},
      {"Hebrew dates", "hebrew.csv",
       "שם פרטי,שם משפחה,מין,ת. לידה,טלפון,עיר\nשרה,לוי,נ,ה׳ באייר תשנ״ח,050-1234567,ירושלים\n", {sara}},
      {"a title merged over the table and a header merged over two phone columns", "merged.xlsx",
       workbook(dir.Root(),
                {{"רשימת מועמדים 2025", "", "", "", ""},
                 {"שם פרטי", "שם משפחה", "טלפון", "", "עיר"},
                 {"שרה", "לוי", "050-1234567", "02-5555555", "ירושלים"}},
                {{0, 0, 4}, {1, 2, 3}}),
       {"firstName=שרה\nlastName=לוי\nphone=050-1234567\nphone2=02-5555555\ncity=ירושלים\n"}},
      {"empty rows and rows of bare delimiters", "gaps.csv",
       "שם פרטי;שם משפחה;עיר\n\n;;\nשרה;לוי;ירושלים\n  ;  ;\n\nדוד;כהן;\n",
       {"firstName=שרה\nlastName=לוי\ncity=ירושלים\n", "firstName=דוד\nlastName=כהן\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database for each case; otherwise the repeated Sara would be a possible duplicate
    // and be skipped.
    Importer im;
    const Summary s = im.importAll(c.name, c.bytes);
    std::vector<std::string> got;
    for (const Candidate& card : im.cards()) got.push_back(describe(card));
    // Bare delimiters must count as empty rows, not as cards refused for having no name.
    EXPECT_TRUE(s.refused.empty());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(s.created, static_cast<std::int64_t>(c.want.size()));
  }
}

// The encoding and delimiter are found from the content, here from very little text. A file of
// another type, or one with a zip signature but no archive behind it, must end in Error.
TEST(ImportFilesTest, EncodingAndDelimiterAreReported) {
  const auto g = spreadsheet::ReadGrid("x.csv", windows1255("שם;עיר\nא;ב\n"));
  EXPECT_EQ(g.encoding, "windows-1255");
  EXPECT_EQ(g.delimiter, ";");
  EXPECT_EQ(g.rows.at(1).at(1), "ב");
  EXPECT_THROW(spreadsheet::ReadGrid("x.pdf", "%PDF-1.4"), Error);
  EXPECT_THROW(spreadsheet::ReadGrid("x.xlsx", "PK\x03\x04 not really a zip"), Error);
}

TEST(ImportFilesTest, ATenThousandRowWorkbook) {
  testsupport::TempHome dir;
  std::vector<std::vector<std::string>> rows{{"First name", "Last name", "Mobile", "Birth date"}};
  for (int i = 0; i < 10000; ++i) {
    // Names and phones differ in every row, because a possible duplicate without a decision is not
    // created. The day numbers run from 33000 to 35999, all inside the range ReadDate takes as
    // serials.
    rows.push_back({"Name" + std::to_string(i), "Family" + std::to_string(i), "05" + std::to_string(10000000 + i),
                    "#" + std::to_string(33000 + i % 3000)});
  }
  Importer im;
  const Summary s = im.importAll("big.xlsx", workbook(dir.Root(), rows));
  EXPECT_EQ(s.created, 10000);
  EXPECT_TRUE(s.refused.empty());
  const auto cards = im.cards();
  // Stops here on a wrong count, since back() on an empty list is undefined.
  ASSERT_EQ(cards.size(), 10000u);
  EXPECT_EQ(cards.back().FirstName, "Name9999");
  EXPECT_EQ(cards.back().Phone, "0510009999");
}

// A row with an unreadable cell is refused whole, but each bad cell is reported: row 3 gives two
// problems. Row 4 has a height and no name, so its problem belongs to no column. Rows 2 and 5
// become cards.
TEST(ImportRowsTest, EveryUnreadableCellGetsItsSentenceAndFixesAreRead) {
  Importer im;
  const std::string file =
      "שם פרטי,שם משפחה,ת. לידה,גובה,מין\n"
      "שרה,לוי,31/02/1998,165,נ\n"
      "דוד,כהן,01/01/1990,גבוה,?\n"
      ",,,170,\n"
      "רחל,אבן,01/01/1990,160,נ\n";
  Options o;
  // The key is the file row, counted from 1 with the header, and the column, counted from 0: {2,
  // 2} is the birth date of the first person.
  o.fixes[{2, 2}] = "28/02/1998";
  const Summary s = im.importAll("bad.csv", file, o);
  const std::vector<std::tuple<std::int64_t, std::string, std::string>> want{
      {3, "גובה", "not a height: גבוה"}, {3, "מין", "not a gender: ?"}, {4, "", "no name"}};
  std::vector<std::tuple<std::int64_t, std::string, std::string>> got;
  for (const auto& p : s.refused) got.emplace_back(p.row, p.column, p.message);
  EXPECT_EQ(got, want);
  ASSERT_EQ(s.created, 2);
  EXPECT_EQ(im.cards()[0].BirthDate, "1998-02-28");  // the fix typed in the review
}

// A mapping holds one entry per column: a field key, "" to leave the column out, or kAsNote to add
// it to the notes with its header in front.
TEST(ImportRowsTest, MappingsAreCheckedAndRemembered) {
  Importer im;
  const std::string file = "Name,Surname,Colour\nSara,Levi,blue\n";
  // Two columns may not feed the same field.
  Options twice;
  twice.mapping = {"firstName", "firstName", ""};
  EXPECT_THROW(im.importAll("a.csv", file, twice), Error);
  // A mapping without a name field is refused before it can produce nameless cards.
  Options nameless;
  nameless.mapping = {"city", "", ""};
  EXPECT_THROW(im.importAll("a.csv", file, nameless), Error);

  Options chosen;
  chosen.mapping = {"firstName", "lastName", kAsNote};
  const Summary s = im.importAll("a.csv", file, chosen);
  EXPECT_EQ(s.created, 1);
  EXPECT_EQ(im.cards()[0].ShadchanNotes, "Colour: blue");
  EXPECT_EQ(im.log.RememberedMapping({"Name", "Surname", "Colour"}), chosen.mapping);
  // Headers are matched without regard to case or outer spaces, but the set of columns must be the
  // same, as the next check shows.
  EXPECT_EQ(im.log.RememberedMapping({"name", " SURNAME ", "colour"}), chosen.mapping);
  EXPECT_TRUE(im.log.RememberedMapping({"Name", "Surname"}).empty());
}

// One stored card and a file of three rows, each standing for one outcome: a match with a stored
// card, a new person, and a match with an earlier row of the same file. Tests call guessed(),
// adjust the decisions, then pass check()'s result and the same options to Commit.
class DuplicateReviewTest : public ::testing::Test {
 protected:
  Importer im;
  Candidate existing;
  const std::string file =
      "שם פרטי,שם משפחה,טלפון,עיר,ת. לידה\n"
      "שרה,לוי,+972 50 123 4567,ירושלים,01/01/1990\n"  // row 2: the card already there, by phone
      "דוד,כהן,052-7654321,חיפה,\n"                      // row 3: new
      "דוד,כהן,,צפת,\n";                                // row 4: row 3 again, by name

  // The phone is the file's number in local form, and the birth date differs from the file's, so a
  // test can tell whether filling overwrote it.
  void SetUp() override {
    Candidate c;
    c.FirstName = "שרה";
    c.LastName = "לוי";
    c.Phone = "050-1234567";
    c.BirthDate = "1991-02-03";
    existing = im.t.repo.Upsert(c);
  }

  // Compares with the cards stored at the moment of the call, so a check made after a commit sees
  // what that commit created.
  Checked check(const Options& o) {
    const auto g = spreadsheet::ReadGrid("dup.csv", file);
    return ReadAndCheck(im.t.repo, g, o, 2026, {});
  }
  Options guessed() {
    Options o;
    o.mapping = GuessMapping(FindLayout(spreadsheet::ReadGrid("dup.csv", file)).headers);
    return o;
  }
};

TEST_F(DuplicateReviewTest, PossibleDuplicatesAreFoundInTheFileAndInTheCards) {
  const Checked c = check(guessed());
  ASSERT_EQ(c.rows.size(), 3u);
  // rows[0] is file row 2, as the header isn't among the checked rows; earlierRows, by contrast,
  // holds file row numbers.
  ASSERT_EQ(c.rows[0].duplicates.size(), 1u);
  EXPECT_EQ(c.rows[0].duplicates[0].Candidate.ID, existing.ID);
  EXPECT_EQ(c.rows[0].duplicates[0].Reasons, (std::vector<std::string>{"phone", "name"}));
  EXPECT_TRUE(c.rows[1].duplicates.empty());
  EXPECT_TRUE(c.rows[1].earlierRows.empty());
  EXPECT_EQ(c.rows[2].earlierRows, std::vector<std::int64_t>{3});
}

TEST_F(DuplicateReviewTest, DecisionsAreFollowedAndUndone) {
  Options o = guessed();
  // Decisions are keyed by file row. With 0 as the target, the fill goes to the duplicate that was
  // found.
  o.decisions[2] = {"fill", 0};  // the birth date stays hers, the city is taken
  const Checked c = check(o);
  const Summary s = im.log.Commit(im.t.repo, "dup.csv", FindLayout(spreadsheet::ReadGrid("dup.csv", file)).headers, c, o, {});
  EXPECT_EQ(s.created, 1);
  EXPECT_EQ(s.filled, 1);
  EXPECT_EQ(s.skipped, 1);  // row 4 had no decision: a possible duplicate is never created unasked
  Candidate filled = im.t.repo.Get(existing.ID);
  EXPECT_EQ(filled.City, "ירושלים");
  EXPECT_EQ(filled.BirthDate, "1991-02-03");
  EXPECT_EQ(filled.Phone, "050-1234567");
  EXPECT_EQ(im.cards().size(), 2u);

  // Undo deletes the card made from row 3 and gives the filled card its old values back. An import
  // can be undone once; the second attempt throws.
  const ImportLog::Undone u = im.log.Undo(im.t.repo, s.importId);
  EXPECT_EQ(u.deleted, 1);
  EXPECT_EQ(u.restored, 1);
  EXPECT_EQ(describe(im.t.repo.Get(existing.ID)), describe(existing));
  EXPECT_EQ(im.cards().size(), 1u);
  EXPECT_THROW(im.log.Undo(im.t.repo, s.importId), Error);
}

TEST_F(DuplicateReviewTest, ForAllAndFillingAnEarlierRow) {
  Options o = guessed();
  // `all` answers for rows without a decision of their own; the entry for row 4 takes precedence
  // over it.
  o.all = {"create", 0};
  o.decisions[4] = {"fill", 0};  // into the card row 3 creates, whose fields are all taken
  const Checked c = check(o);
  const auto headers = FindLayout(spreadsheet::ReadGrid("dup.csv", file)).headers;
  const Summary s = im.log.Commit(im.t.repo, "dup.csv", headers, c, o, {});
  EXPECT_EQ(s.created, 2);  // row 2 by "for all", row 3
  // Row 4 brings another city, but row 3's card already has one, and filling never replaces a
  // value.
  EXPECT_EQ(s.skipped, 1);  // row 4 had nothing for the empty fields of row 3's card
  EXPECT_EQ(im.cards().size(), 3u);

  Options wrong = guessed();
  // No card has this ID, and Commit must fail before anything is written.
  wrong.decisions[2] = {"fill", 999999};
  EXPECT_THROW(im.log.Commit(im.t.repo, "dup.csv", headers, check(wrong), wrong, {}), Error);
  EXPECT_EQ(im.cards().size(), 3u);  // the refused import wrote nothing
}

TEST_F(DuplicateReviewTest, OnlyTheLastImportCanBeUndone) {
  Options o = guessed();
  const auto headers = FindLayout(spreadsheet::ReadGrid("dup.csv", file)).headers;
  // Each check runs just before its commit, so the second one sees the card the first created. The
  // second commit still counts as the last import, whatever it added.
  const Summary first = im.log.Commit(im.t.repo, "dup.csv", headers, check(o), o, {});
  const Summary second = im.log.Commit(im.t.repo, "dup.csv", headers, check(o), o, {});
  // A try block rather than EXPECT_THROW, because the message itself is checked.
  try {
    im.log.Undo(im.t.repo, first.importId);
    FAIL() << "undid an older import";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "only the last import can be undone");
  }
  EXPECT_EQ(im.log.SummaryOf(second.importId).created, second.created);
}

TEST_F(DuplicateReviewTest, ACancelledImportWritesNothing) {
  Options o = guessed();
  o.all = {"create", 0};
  std::atomic<bool> cancel{false};
  // Sets the flag at the first report of the write phase, the point where checking is over and
  // writing is about to begin.
  Progress p{[&](const char* phase, std::size_t done, std::size_t) {
               if (std::string(phase) == "write" && done == 0) cancel = true;
             },
             &cancel};
  const auto headers = FindLayout(spreadsheet::ReadGrid("dup.csv", file)).headers;
  EXPECT_THROW(im.log.Commit(im.t.repo, "dup.csv", headers, check(o), o, p), Error);
  EXPECT_EQ(im.cards().size(), 1u);
  // The cancelled import must not leave an entry in the log that could be undone.
  EXPECT_THROW(im.log.Undo(im.t.repo, 1), Error);
}

// Tries both formats in both header languages. The first card carries values that are easily
// damaged: quotes, a comma and a line break in the notes, and a phone starting with "+". The
// second is sparse and its phone starts with 0.
TEST(RoundTripTest, AnExportReadsBackAsTheSameCards) {
  for (const std::string format : {"xlsx", "csv"}) {
    for (const std::string language : {"he", "en"}) {
      SCOPED_TRACE(format + " " + language);
      Importer from;
      Candidate a;
      a.FirstName = "שרה";
      a.LastName = "לוי-כהן";
      a.Gender = "female";
      a.BirthDate = "1998-05-01";
      a.Phone = "050-1234567";
      a.Phone2 = "+972 2 555 5555";
      a.Email = "sara@example.org";
      a.City = "ירושלים";
      a.HeightCM = 165;
      a.SiblingsCount = 7;
      a.WantAgeMin = 22;
      a.ShadchanNotes = "שורה ראשונה, עם פסיק\nושורה \"שנייה\"";
      a.PrivateNotes = "רק לי";
      Candidate b;
      b.FirstName = "David";
      b.LastName = "Cohen";
      b.Gender = "male";
      b.Phone = "0522222222";
      from.t.repo.Upsert(a);
      from.t.repo.Upsert(b);
      const std::vector<Candidate> cards = from.cards();
      // The extension matters, since the file name is passed on to ReadGrid.
      const fs::path path = from.t.home.Root() / ("out." + format);
      const auto table = CardsTable(cards, language, true);
      format == "xlsx" ? spreadsheet::WriteXLSX(table, path) : spreadsheet::WriteCSV(table, path);

      Importer to;
      const Summary s = to.importAll(path.filename().string(), readFile(path));
      EXPECT_TRUE(s.refused.empty());
      const std::vector<Candidate> back = to.cards();
      ASSERT_EQ(back.size(), cards.size());
      // Compared through describe(), so IDs, which belong to each database, play no part.
      for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(describe(back[i]), describe(cards[i]));
      if (format == "xlsx") {
        // 1 May 1998 falls in the Hebrew year 5758.
        EXPECT_EQ(back[0].BirthHY, 5758);
      }
    }
  }
}

TEST(RoundTripTest, PrivateNotesOnlyWhenAskedFor) {
  Candidate c;
  c.FirstName = "א";
  c.PrivateNotes = "סוד";
  const std::vector<Candidate> cards{c};
  // Without permission both the text and its column header must be absent; with it, both must be
  // there.
  for (bool include : {false, true}) {
    const auto t = CardsTable(cards, "he", include);
    // fill() writes into cells that already exist, so the vector is sized to the columns first.
    std::vector<std::string> cells(t.columns.size());
    t.fill(0, cells);
    EXPECT_EQ(std::ranges::find(cells, "סוד") != cells.end(), include);
    EXPECT_EQ(std::ranges::any_of(t.columns, [](const auto& col) { return col.header == "הערות פרטיות"; }), include);
  }
}

}  // namespace
}  // namespace kelvarinth::cardfile
