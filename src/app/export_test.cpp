/*
 * Checks the suggested names, titles and settings as plain values, then runs savePDFDialog and the
 * two App exports with a RecordingShell in place of a real dialog. The shell gives a prepared
 * answer or failure and keeps each request, so tests can check what was asked and whether anything
 * was asked at all. PDFs are really rendered into a temporary home, but only their leading "%PDF-"
 * is checked, not their pages.
 */
#include "app/export.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "app/app.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;

// Answers the save dialog with a fixed path (or an error) and remembers what it was asked.
using testsupport::RecordingShell;

// A file that cannot be opened gives an empty string, so a missing PDF shows up as a failed
// "%PDF-" check.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default ID is what the nameless cases expect to see in "card_42.pdf".
candidate::Candidate named(std::string first, std::string last, std::int64_t id = 42) {
  candidate::Candidate c;
  c.ID = id;
  c.FirstName = std::move(first);
  c.LastName = std::move(last);
  return c;
}

TEST(ExportNames, SuggestedFileNames) {
  // In "../.." the slash becomes "_" and the joining "_" follows, giving ".._.._.pdf" with no path
  // separator left. Names made only of direction marks count as blank and fall back to the ID. The
  // name with a NUL needs its explicit length, or the string would end after "a".
  struct Case {
    std::string first, last, name;
  } cards[] = {
      {"Aaa", "Bbb", "Aaa_Bbb.pdf"},
      {"", "", "card_42.pdf"},
      {"  ", " ", "card_42.pdf"},
      {"", "Bbb", "_Bbb.pdf"},
      {"Aaa Ccc", "Bbb", "Aaa_Ccc_Bbb.pdf"},
      {"a/b:c", "d\\e*f?g\"h<i>j|k", "a_b_c_d_e_f_g_h_i_j_k.pdf"},
      {"../..", "", ".._.._.pdf"},
      {"שרה\tלאה", "כהן", "שרהלאה_כהן.pdf"},  // control characters go, other white space stays
      {"שרה\u00a0לאה", "כהן", "שרה\u00a0לאה_כהן.pdf"},
      {std::string("a\0b", 3), "c", "ab_c.pdf"},
      {"line\nbreak\r", "x\x7f\u0085", "linebreak_x.pdf"},
      {"\u202eFDP", "\u200fexe\u2066\u2069\u061c", "FDP_exe.pdf"},
      {"\u202e", "\u200e", "card_42.pdf"},
  };
  for (const auto& c : cards) EXPECT_EQ(cardPDFName(named(c.first, c.last)), c.name) << c.first << "|" << c.last;

  EXPECT_EQ(comparePDFName(named("Aaa", "x"), named("Ddd", "y")), "compare_Aaa_Ddd.pdf");
  // Unlike the card, the comparison has no fallback to an ID when the names are empty.
  EXPECT_EQ(comparePDFName(named("", "x"), named("", "y")), "compare__.pdf");
  EXPECT_EQ(cardPDFTitle(named(" Aaa", "Bbb ")), "כרטיס — Aaa Bbb");
  // With no name the fixed prefix stays whole, its trailing space included, because only the name
  // part is trimmed.
  EXPECT_EQ(cardPDFTitle(named("", "")), "כרטיס — ");
  EXPECT_EQ(cardPDFTitle(named("\u202eAaa\n", "B\u2067bb")), "כרטיס — Aaa Bbb");
}

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // An invalid first byte gets length 0 and is rejected, whereas withoutControls lets such a
    // byte count as one character.
    const std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// The ASCII stem has 401 bytes and is cut to 251, which makes 255 with ".pdf". The Hebrew stem has
// 402 bytes, and byte 251 is the second half of a letter, so the cut falls at 250 and the name has
// 254.
TEST(ExportNames, LongNamesAreCutToFitTheFileSystemOnACharacterBoundary) {
  testsupport::TempHome home;
  std::string hebrew;
  for (int i = 0; i < 200; ++i) hebrew += "ש";  // two bytes a letter: 251 falls inside one
  const std::pair<std::string, std::string> names[] = {{std::string(200, 'a'), std::string(200, 'b')},
                                                       {hebrew, "c"}};
  for (const auto& [first, last] : names) {
    const std::string name = cardPDFName(named(first, last));
    EXPECT_LE(name.size(), 255u);
    EXPECT_GE(name.size(), 254u);
    EXPECT_TRUE(name.ends_with(".pdf"));
    // For the Hebrew name these 200 bytes are 100 whole letters.
    EXPECT_TRUE(name.starts_with(first.substr(0, 200)));
    EXPECT_TRUE(validUTF8(name)) << "whole letters only";
    EXPECT_TRUE(std::ofstream(home.Root() / name).good()) << "the file system takes it";
  }
  EXPECT_EQ(comparePDFName(named(std::string(300, 'a'), ""), named("b", "")).size(), 255u);
}

// The last case shows that sanitizing alone does not shorten a name; the length limit belongs to
// pdfFileName.
TEST(ExportNames, SanitizeTrimsReplacesAndNeverLeavesItEmpty) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a_b"}, {"", "export"}, {" \t ", "export"}, {"/", "_"}, {std::string(300, 'x'), std::string(300, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizePDFName(c.in), c.out) << c.in;
}

TEST(ExportOptions, TheDocumentSettingsOfBothExports) {
  const pdf::Options o = exportOptions("T");
  // Starting from the defaults means the comparison also fails if exportOptions changes a setting
  // not listed here.
  pdf::Options want = pdf::DefaultOptions();
  want.Title = "T";
  want.Lang = "he";
  want.Direction = "rtl";
  want.StripedRows = false;
  want.MarginTop = want.MarginRight = want.MarginBottom = want.MarginLeft = 10;
  EXPECT_EQ(o, want);
}

const std::string kHTML = "<p>שלום</p>";

TEST(SavePDFDialog, ChosenPathGetsThePDFExtensionOnlyWhenMissing) {
  testsupport::TempHome home;
  // This folder is not created here, so the very first render already has to make it.
  const std::string dir = (home.Root() / "out").string();
  // Only the end of the path counts and case is ignored: "card.PDF" stays as chosen, while
  // "card.pdf.txt" gets a second extension.
  struct Case {
    std::string chosen, written;
  } cases[] = {
      {dir + "/card.PDF", dir + "/card.PDF"},
      {dir + "/card", dir + "/card.pdf"},
      {dir + "/card.pdf.txt", dir + "/card.pdf.txt.pdf"},
      {dir + "/new/deeper/card.pdf", dir + "/new/deeper/card.pdf"},  // missing folders are made
  };
  for (const auto& c : cases) {
    RecordingShell shell;
    shell.answer = c.chosen;
    EXPECT_EQ(savePDFDialog(shell, "s.pdf", kHTML, "כותרת"), c.written);
    EXPECT_TRUE(readFile(c.written).starts_with("%PDF-")) << c.written;
    // Stops here if nothing was asked, since the next lines read the first request.
    ASSERT_EQ(shell.Asked().size(), 1u);
    EXPECT_EQ(shell.Asked()[0].title, "כותרת");
    EXPECT_EQ(shell.Asked()[0].suggestedName, "s.pdf");
  }
}

// The stages share one shell and one home, so the sweep at the end covers them all.
TEST(SavePDFDialog, NotReadyCancelledOrFailedWritesNothing) {
  testsupport::TempHome home;
  RecordingShell shell;
  shell.ready = false;
  // A usable path is prepared although it must not be reached: the readiness check has to come
  // before the question.
  shell.answer = (home.Root() / "x.pdf").string();
  try {
    savePDFDialog(shell, "s.pdf", kHTML, "t");
    ADD_FAILURE() << "no error before the window exists";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "app not ready");
  }
  EXPECT_TRUE(shell.Asked().empty());

  shell.ready = true;
  // An answer of white space alone counts as cancelling, just like an empty one.
  for (const std::string cancel : {"", "  \t"}) {
    shell.answer = cancel;
    EXPECT_EQ(savePDFDialog(shell, "s.pdf", kHTML, "t"), "");
  }
  // An error from the dialog must reach the caller with its text unchanged and not pass for a
  // cancel.
  shell.failure = "dialog broke";
  try {
    savePDFDialog(shell, "s.pdf", kHTML, "t");
    ADD_FAILURE() << "the dialog's error is lost";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "dialog broke");
  }
  for (const auto& e : fs::recursive_directory_iterator(home.Root())) {
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
  }
}

TEST(SavePDFDialog, AnUnwritablePlaceIsTheFileSystemsError) {
  testsupport::TempHome home;
  std::ofstream(home.Root() / "file") << "x";
  RecordingShell shell;
  // The parent of this path is a regular file, so no folder can be made there and the write has to
  // fail.
  shell.answer = (home.Root() / "file" / "in-a-file.pdf").string();
  EXPECT_THROW(savePDFDialog(shell, "s.pdf", kHTML, "t"), std::exception);
}

// The export operations of a started application over a real database.
struct Started {
  // The temporary home is in place before the application is built, and the shell before the App
  // that receives it.
  testsupport::TempHome home;
  RecordingShell shell;
  App app{shell, DefaultDeployment()};
  Started() {
    // Needed before any export; without it they fail with "database not available".
    app.startup();
    // Has no extension and lies in a folder not yet made, so each export must add ".pdf" and
    // create the folder.
    shell.answer = (home.Root() / "exports" / "chosen").string();
  }
  // Saves with ID 0 and returns the ID of the stored record, which the exports are then called
  // with.
  std::int64_t add(std::string first, std::string last) {
    return app.UpsertCandidate(named(std::move(first), std::move(last), 0)).ID;
  }
};

TEST(ExportOperations, CardAndComparisonAreWrittenWhereTheUserChose) {
  Started s;
  const std::int64_t a = s.add("Aaa", "Bbb");
  const std::int64_t b = s.add("Ddd", "Eee");
  const std::string pixel =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  // Gives the card a stored photo, so its export runs with an image in the document.
  s.app.AddCandidatePhotoBase64(a, "p.png", "data:image/png;base64," + pixel);

  const std::string card = s.app.ExportCandidatePDF(a);
  EXPECT_EQ(card, s.shell.answer + ".pdf");
  EXPECT_TRUE(readFile(card).starts_with("%PDF-"));
  ASSERT_EQ(s.shell.Asked().size(), 1u);
  EXPECT_EQ(s.shell.Asked()[0].suggestedName, "Aaa_Bbb.pdf");
  EXPECT_EQ(s.shell.Asked()[0].title, "כרטיס — Aaa Bbb");

  // Both exports write to the same path. Without removing the first file, the checks below would
  // pass even if the comparison wrote nothing.
  fs::remove(card);
  EXPECT_EQ(s.app.ExportComparePDF(a, b), card);
  EXPECT_TRUE(readFile(card).starts_with("%PDF-"));
  EXPECT_EQ(s.shell.Asked()[1].suggestedName, "compare_Aaa_Ddd.pdf");
  EXPECT_EQ(s.shell.Asked()[1].title, "השוואת התאמה");
}

TEST(ExportOperations, LoadErrorsComeBackUnchangedBeforeAnyDialog) {
  Started s;
  const std::int64_t a = s.add("Aaa", "Bbb");
  // Returns the text of whatever is thrown, or "no error", so a call that wrongly succeeds fails
  // with a readable difference.
  auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { s.app.ExportCandidatePDF(a + 100); }), "sql: no rows in result set");
  // The first candidate exists, so the error comes from the second one alone.
  EXPECT_EQ(message([&] { s.app.ExportComparePDF(a, a + 100); }), "sql: no rows in result set");
  // Both failures must come before the user is asked for a path.
  EXPECT_TRUE(s.shell.Asked().empty());

  RecordingShell shell;
  // Built without startup, so there is no open database to load from.
  App notStarted{shell, DefaultDeployment()};
  EXPECT_EQ(message([&] { notStarted.ExportCandidatePDF(1); }), "database not available");
}

}  // namespace
}  // namespace kelvarinth::app
