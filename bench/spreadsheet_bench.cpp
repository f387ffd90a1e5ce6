// Spreadsheets through App: an import of ROWS rows into a card file that already holds some of
// the same people (the duplicate check included), and an export of CARDS cards.
//   spreadsheet_bench import ROWS   prints the seconds of ImportCards and what it did
//   spreadsheet_bench export CARDS  prints the seconds of an .xlsx and of a .csv export
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quiet_shell.hpp"
#include "app/app.hpp"
#include "cardfile/export.hpp"
#include "photos/base64.hpp"
#include "spreadsheet/write.hpp"

namespace {

using namespace kelvarinth;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kFirst = {"שרה", "רבקה", "רחל", "לאה", "דוד", "משה", "יוסף", "אברהם", "חנה", "מרים"};
const std::vector<std::string> kLast = {"כהן", "לוי", "מזרחי", "פרץ", "ביטון", "דהן", "פרידמן", "שפירא", "גולדברג", "רוזנברג"};

// The card follows from i alone, so the same number makes the same person again; runImport relies
// on this for its people already on file. For i = 37: the eighth first name with "37" added, the
// fourth surname, female, born 1992-02-10, phone 057-0000037, 187 cm.
candidate::Candidate person(int i) {
  candidate::Candidate c;
  c.FirstName = kFirst[i % kFirst.size()] + std::to_string(i);
  c.LastName = kLast[(i / 10) % kLast.size()];
  c.Gender = i % 2 ? "female" : "male";
  // Days stop at 28, so the date exists in every month.
  c.BirthDate = fmt::format("{}-{:02}-{:02}", 1980 + i % 25, 1 + i % 12, 1 + i % 28);
  c.Phone = fmt::format("05{}-{:07}", i % 10, i);
  c.City = "ירושלים";
  c.Community = "אשכנזי";
  c.HeightCM = 150 + i % 40;
  c.Occupation = "מהנדס תוכנה";
  c.ShadchanNotes = "הערות השדכן על הכרטיס " + std::to_string(i);
  return c;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// With 1000 rows, persons 0 to 199 are on file before the import and 200 to 999 are new. The
// workbook and the preview are made before the clock starts, so only ImportCards is timed.
int runImport(app::App& app, const fs::path& dir, int rows) {
  // A fifth of the rows are people already on file.
  for (int i = 0; i < rows / 5; ++i) app.UpsertCandidate(person(i));
  std::vector<candidate::Candidate> cards;
  for (int i = 0; i < rows; ++i) cards.push_back(person(i));
  const fs::path file = dir / "list.xlsx";
  spreadsheet::WriteXLSX(cardfile::CardsTable(cards, "he", false), file);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string base64 = photos::Base64Encode(bytes);
  const nlohmann::json preview = app.PreviewImport("list.xlsx", base64);
  nlohmann::json mapping = nlohmann::json::array();
  // Accepts the field the preview gives for each column, in column order.
  for (const auto& col : preview["columns"]) mapping.push_back(col["field"]);
  const auto start = Clock::now();
  const nlohmann::json summary =
      app.ImportCards("list.xlsx", base64, {{"mapping", mapping}, {"decisions", {{"all", "fill"}}}});
  const double s = seconds(Clock::now() - start);
  std::printf("import of %d rows: %.2f s (created %lld, filled %lld, skipped %lld, refused %zu)\n", rows, s,
              summary["created"].get<long long>(), summary["filled"].get<long long>(),
              summary["skipped"].get<long long>(), summary["refused"].size());
  return 0;
}

// The cards go in through a separate store in one transaction, and that store is out of scope
// before the first export. Both formats then export the same cards.
int runExport(app::App& app, const fs::path& store, int count) {
  {
    auto db = store::Store::Open(store);
    candidate::Repo repo(*db);
    repo.InOneTransaction([&](candidate::Repo::Batch& batch) {
      for (int i = 0; i < count; ++i) {
        candidate::Candidate c = person(i);
        batch.Write(c);
      }
    });
  }
  for (const char* format : {"xlsx", "csv"}) {
    const auto start = Clock::now();
    const std::string path = app.ExportCardsSpreadsheet({{"whole", true}, {"language", "he"}}, format, true);
    const double s = seconds(Clock::now() - start);
    std::printf("export of %d cards to %s: %.2f s (%llu bytes)\n", count, format, s,
                static_cast<unsigned long long>(fs::file_size(path)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spreadsheet_bench import ROWS | export CARDS\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int n = std::atoi(argv[2]);
  // The process id keeps runs side by side in separate folders.
  const fs::path home = fs::temp_directory_path() / fmt::format("kelvarinth-sheet-bench-{}", ::getpid());
  fs::create_directories(home / "out");
  // Has to come before App is built, which is not handed the folder in any other way.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // Stays 2 when the mode is neither import nor export.
  int rc = 2;
  {
    // With this folder the shell answers a save dialog with a path; without one the dialog would
    // count as cancelled.
    bench::QuietShell shell(home / "out");
    app::App app(shell, app::DefaultDeployment());
    app.startup();
    // Keeps the automatic backup from running while the clock does.
    app.WaitForAutomaticBackup();
    if (mode == "import") rc = runImport(app, home, n);
    if (mode == "export") rc = runExport(app, app.ConfigDir() + "/kelvarinth.db", n);
    app.shutdown();
  }
  // App and the shell are destroyed by now, as their block has closed, so the folder goes after
  // its last use.
  fs::remove_all(home);
  return rc;
}
