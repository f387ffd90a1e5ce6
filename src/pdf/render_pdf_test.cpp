// End-to-end renders checked with the poppler and qpdf command-line tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "error/error.hpp"
#include "pdf/render.hpp"
#include "temp_home.hpp"

namespace kelvarinth::pdf {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns its output with stderr folded in, so a tool's complaint shows
// up in the failure message of the check that reads it. The result is empty when the pipe cannot
// be opened; the exit status is not looked at.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  return out;
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The mask keeps the nine permission bits and drops the file type, so the result compares directly
// with 0755 or 0644. A path that cannot be read gives 0, because the struct starts zeroed.
unsigned mode(const fs::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

Options exportOptions(std::string title) {
  Options o = DefaultOptions();
  o.Title = std::move(title);
  o.StripedRows = false;
  o.MarginLeft = o.MarginRight = o.MarginTop = o.MarginBottom = 10;
  return o;
}

// Neither exports nor 2026 exists beforehand, so this covers the recursive folder creation and
// both modes as well as the rendered content.
TEST(RenderToFile, HebrewCardWithEmbeddedFontInMissingFolders) {
  testsupport::TempHome home;
  const fs::path pdf = home.Root() / "exports" / "2026" / "card.pdf";
  RenderToFile("<h1>כרטיס מועמד</h1><table><tr><td>דוד לוי</td><td>שם</td></tr><tr><td>178 ס״מ</td><td>גובה</td></tr>"
               "</table><p>Room 12</p>",
               pdf.string(), exportOptions("כרטיס - דוד לוי"));
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(mode(pdf.parent_path()), 0755u);
  EXPECT_EQ(mode(pdf), 0644u);

  const std::string info = run("pdfinfo " + quoted(pdf));
  EXPECT_TRUE(contains(info, "Pages:           1\n")) << info;
  EXPECT_TRUE(contains(info, "Page size:       595.28 x 841.89 pts (A4)")) << info;
  EXPECT_TRUE(contains(info, "Title:           כרטיס - דוד לוי\n")) << info;
  EXPECT_FALSE(contains(info, "Author:")) << info;

  // The text is drawn in visual order; a reader that applies the bidi rules gets the
  // logical words back only when every word came out right to left.
  std::string text = run("pdftotext " + quoted(pdf) + " -");
  // pdftotext may put directional control characters around right-to-left runs; they would split
  // the phrases searched for below. Each pass erases one mark and searches again until none is
  // left.
  for (const std::string mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  }
  EXPECT_TRUE(contains(text, "כרטיס מועמד")) << text;
  EXPECT_TRUE(contains(text, "דוד לוי")) << text;
  EXPECT_TRUE(contains(text, "Room 12")) << text;

  const std::string fonts = run("pdffonts " + quoted(pdf));
  // Both faces have to be embedded: the Hebrew one for the words, and the Latin fallback for what
  // the first does not draw.
  EXPECT_TRUE(contains(fonts, "NotoSansHebrew")) << fonts;
  EXPECT_TRUE(contains(fonts, "NotoSans-Regular")) << fonts;  // the digits and Latin letters
}

TEST(Render, EnglishDocumentFlowsOverPagesInReadingOrder) {
  testsupport::TempHome home;
  std::string body;
  for (int i = 1; i <= 120; ++i) body += "<p>Paragraph number " + std::to_string(i) + " of the long report.</p>";
  Options o;  // nothing given: the Latin letters make it left to right
  o.PageSize = "letter";
  o.Orientation = "L";
  const fs::path pdf = home.Root() / "long.pdf";
  RenderToFile(body, pdf.string(), o);

  const std::string info = run("pdfinfo " + quoted(pdf));
  // Letter is 612 x 792 points upright; orientation "L" swaps the two sides.
  EXPECT_TRUE(contains(info, "Page size:       792 x 612 pts (letter)")) << info;
  EXPECT_TRUE(contains(info, "Title:           report\n")) << info;
  // The number of pages depends on the layout, so the test asks just for more than one.
  EXPECT_FALSE(contains(info, "Pages:           1\n")) << info;

  const std::string text = run("pdftotext -layout " + quoted(pdf) + " -");
  size_t last = 0;
  for (int i = 1; i <= 120; ++i) {
    // The trailing " of" makes the number match whole: without it, the search for 1 would also
    // accept 10 or 120.
    const size_t at = text.find("Paragraph number " + std::to_string(i) + " of");
    ASSERT_NE(at, std::string::npos) << i;
    // The first paragraph may sit at offset 0, which is not greater than the initial `last`, so it
    // is exempt from the order check.
    EXPECT_TRUE(i == 1 || at > last) << i;
    last = at;
  }
}

TEST(Render, BookmarksMakeAnOutlineThatOpensWithTheDocument) {
  testsupport::TempHome home;
  Options o = exportOptions("outline");
  o.Bookmarks = true;
  const fs::path pdf = home.Root() / "outline.pdf";
  RenderToFile("<h1>Intro</h1><p>a</p><h2>Details</h2><p>b</p><h4>Hidden</h4><p>c</p>", pdf.string(), o);
  const std::string json = run("qpdf --json --json-key=outlines " + quoted(pdf));
  EXPECT_TRUE(contains(json, "\"title\": \"Intro\"")) << json;
  EXPECT_TRUE(contains(json, "\"title\": \"Details\"")) << json;
  // An h4 is too deep for the outline. Its text is still on the page, but this JSON holds just the
  // outlines key.
  EXPECT_FALSE(contains(json, "Hidden")) << json;
  // QDF form without object streams leaves the catalog as plain text, so the entry can be found
  // with a string search.
  EXPECT_TRUE(contains(run("qpdf --qdf --object-streams=disable " + quoted(pdf) + " -"), "/PageMode /UseOutlines"));

  const fs::path plain = home.Root() / "plain.pdf";
  RenderToFile("<h1>Intro</h1><p>a</p>", plain.string(), exportOptions("plain"));
  EXPECT_FALSE(contains(run("qpdf --json --json-key=outlines " + quoted(plain)), "\"title\": \"Intro\""));
  EXPECT_FALSE(contains(run("qpdf --qdf --object-streams=disable " + quoted(plain) + " -"), "/UseOutlines"));
}

// A regular file stands where a folder is needed. Rendering succeeds, then makeDirectories fails
// before the target is opened, and the message has to name the path in the way.
TEST(RenderToFile, FolderInTheWayIsTheSystemsError) {
  testsupport::TempHome home;
  std::ofstream(home.Root() / "file") << "x";
  const fs::path pdf = home.Root() / "file" / "out.pdf";
  try {
    RenderToFile("<p>x</p>", pdf.string(), DefaultOptions());
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_TRUE(contains(e.what(), (home.Root() / "file").string())) << e.what();
  }
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace kelvarinth::pdf
