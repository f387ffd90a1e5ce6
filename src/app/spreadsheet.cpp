// Cards in from a spreadsheet (with a duplicate review and an undo) and any list of cards out.
#include <unicode/coll.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "error/error.hpp"
#include "candidate/dates.hpp"
#include "candidate/trim.hpp"
#include "cardfile/export.hpp"
#include "cardfile/fields.hpp"
#include "cardfile/import.hpp"
#include "photos/base64.hpp"
#include "spreadsheet/grid.hpp"
#include "spreadsheet/write.hpp"

namespace kelvarinth::app {

namespace {

using nlohmann::json;

// Takes plain base64 as well as a data URL: "data:text/csv;base64,QQ==" is cut to "QQ==" and gives
// the one byte "A". A comma without "base64" before it cuts nothing, so the whole text goes to the
// decoder.
spreadsheet::Grid readUpload(const std::string& fileName, const std::string& base64) {
  std::string_view payload = base64;
  // A data URL carries its bytes after the first comma.
  if (const auto comma = payload.find(','); comma != std::string_view::npos && payload.substr(0, comma).find("base64") != std::string_view::npos) {
    payload.remove_prefix(comma + 1);
  }
  const std::string bytes = photos::Base64Decode(payload);
  // An empty text decodes without error, so the missing content has to be caught here, before the
  // grid reader gets it.
  if (bytes.empty()) throw Error("empty file");
  return spreadsheet::ReadGrid(fileName, bytes);
}

int thisYear() { return candidate::TodayAt(std::chrono::system_clock::now()).Gregorian.Year; }

json fieldList() {
  json out = json::array();
  for (const auto& f : cardfile::Fields()) out.push_back({{"key", f.key}, {"he", f.he}, {"en", f.en}});
  return out;
}

// The order of the search table: one column's values, empty ones last in both directions.
void sortLikeTheList(std::vector<candidate::Candidate>& cards, const std::string& column, bool descending) {
  const auto text = [&](const candidate::Candidate& c) -> std::string {
    if (column == "name") return candidate::TrimSpace(c.FirstName + " " + c.LastName);
    if (column == "gender") return c.Gender;
    if (column == "city") return c.City;
    if (column == "edah") return c.Community;
    if (column == "kehillah") return c.Kehillah;
    if (column == "phone") return c.Phone;
    if (column == "status") return c.Status;
    // An unknown column gives every card an empty text; all then compare equal and the stable sort
    // keeps the order they came in.
    return "";
  };
  if (column == "age") {
    // The Hebrew age wins when it is set; 0 in both means the age is not known.
    const auto age = [](const candidate::Candidate& c) { return c.HebrewAge ? c.HebrewAge : c.Age; };
    std::ranges::stable_sort(cards, [&](const auto& a, const auto& b) {
      // Decided before the direction is looked at, so unknown ages stay last both ways: 30, 0, 25
      // becomes 25, 30, 0 ascending and 30, 25, 0 descending.
      if ((age(a) == 0) != (age(b) == 0)) return age(b) == 0;
      return descending ? age(a) > age(b) : age(a) < age(b);
    });
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("he"), status));
  // Without a Hebrew collator the cards keep their order and the export goes on unsorted.
  if (U_FAILURE(status)) return;
  // Only base letters count at this strength: "levi" and "Levi" tie and stay in the order they
  // came in.
  collator->setStrength(icu::Collator::PRIMARY);
  // Runs of digits compare as numbers, so "9" comes before "10".
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  // One collation key per card, compared as bytes: 50,000 cards sort without a collator call
  // per comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(cards.size());
  std::string key;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text(cards[i]));
    // A first guess at the key's size: four bytes per UTF-16 unit and 16 more, so "Levi" gets 32.
    // When that is too small, getSortKey still returns the length it needs, and the second call
    // below fits exactly.
    key.assign(static_cast<std::size_t>(u.length()) * 4 + 16, '\0');
    auto n = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (static_cast<std::size_t>(n) > key.size()) {
      key.assign(static_cast<std::size_t>(n), '\0');
      n = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
    }
    // The collator writes a terminator even for an empty text, so its key would not be empty.
    // Storing an empty string instead is what lets the sort below recognise cards without a value
    // and put them last.
    keys.emplace_back(u.isEmpty() ? std::string() : key.substr(0, static_cast<std::size_t>(n)), i);
  }
  std::ranges::stable_sort(keys, [&](const auto& a, const auto& b) {
    if (a.first.empty() != b.first.empty()) return b.first.empty();
    // std::string compares its characters as unsigned bytes, which is the order sort keys are made
    // for.
    return descending ? a.first > b.first : a.first < b.first;
  });
  std::vector<candidate::Candidate> sorted;
  sorted.reserve(cards.size());
  // Each index occurs once in keys, so no card is moved from twice.
  for (auto& [key, i] : keys) sorted.push_back(std::move(cards[i]));
  cards = std::move(sorted);
}

std::string todayStamp() { return candidate::nowISO().substr(0, 10); }

}  // namespace

// Clears what an earlier run left, its cancel request included, and returns the reporter for a new
// one. Call it with importMu_ held, or it wipes the progress of a running import. The result
// points into this App and must not outlive it. Progress has its own mutex, so ImportProgress can
// answer while importMu_ is held for the whole import.
cardfile::Progress App::importProgress() {
  importCancel_ = false;
  {
    std::lock_guard lock(progressMu_);
    importPhase_.clear();
    importDone_ = importTotal_ = 0;
  }
  return cardfile::Progress{[this](const char* phase, std::size_t done, std::size_t total) {
                              std::lock_guard lock(progressMu_);
                              importPhase_ = phase;
                              importDone_ = done;
                              importTotal_ = total;
                            },
                            &importCancel_};
}

// Shows how the file would be read and stores nothing. A mapping remembered for these headers
// comes before a guessed one, and the answer tells which of the two it was.
json App::PreviewImport(const std::string& fileName, const std::string& base64) {
  const spreadsheet::Grid g = readUpload(fileName, base64);
  const cardfile::Layout layout = cardfile::FindLayout(g);
  if (layout.headers.empty()) throw Error("the file has no rows");
  std::vector<std::string> mapping = importLog().RememberedMapping(layout.headers);
  // A remembered mapping counts only with one field per column, since mapping[c] is read for every
  // header below.
  const bool remembered = mapping.size() == layout.headers.size();
  if (!remembered) mapping = cardfile::GuessMapping(layout.headers);
  json columns = json::array();
  for (std::size_t c = 0; c < layout.headers.size(); ++c) {
    json samples = json::array();
    for (std::size_t r = layout.headerRow + 1; r < g.rows.size() && samples.size() < 5; ++r) {
      const auto& row = g.rows[r];
      // A row is skipped only when all its cells are blank, for every column alike, so the samples
      // of different columns stay lined up by row. A blank cell in a used row is kept as a sample.
      if (std::ranges::all_of(row, [](const std::string& s) { return candidate::TrimSpace(s).empty(); })) continue;
      // Rows may be shorter than the header; a missing cell shows as empty.
      samples.push_back(c < row.size() ? row[c] : "");
    }
    columns.push_back({{"header", layout.headers[c]}, {"field", mapping[c]}, {"samples", std::move(samples)}});
  }
  std::size_t rows = 0;
  for (std::size_t r = layout.headerRow + 1; r < g.rows.size(); ++r) {
    rows += std::ranges::any_of(g.rows[r], [](const std::string& s) { return !candidate::TrimSpace(s).empty(); });
  }
  // The header row goes out counted from one, as people count rows: index 0 becomes 1.
  return json{{"columns", std::move(columns)}, {"rows", rows}, {"encoding", g.encoding}, {"delimiter", g.delimiter},
              {"headerRow", layout.headerRow + 1}, {"remembered", remembered}, {"fields", fieldList()}};
}

// A dry run of ImportCards: the same reading and checking, without the commit. A second call
// during an import is refused at once instead of waiting for it.
json App::CheckImport(const std::string& fileName, const std::string& base64, const json& options) {
  std::unique_lock lock(importMu_, std::try_to_lock);
  if (!lock.owns_lock()) throw Error("an import is already running");
  const cardfile::Options o = cardfile::OptionsFromJSON(options);
  const spreadsheet::Grid g = readUpload(fileName, base64);
  const cardfile::Checked checked = cardfile::ReadAndCheck(cand(), g, o, thisYear(), importProgress());
  json rows = json::array();
  for (const auto& rc : checked.rows) {
    // Only rows that resemble a stored card or an earlier row are listed, but "ready" counts them
    // too: ten checked rows with two look-alikes give ready 10 and two entries.
    if (rc.duplicates.empty() && rc.earlierRows.empty()) continue;
    rows.push_back({{"row", rc.row}, {"card", rc.card}, {"duplicates", rc.duplicates}, {"earlierRows", rc.earlierRows}});
  }
  return json{{"ready", checked.rows.size()}, {"duplicates", std::move(rows)}, {"refused", checked.refused}};
}

json App::ImportCards(const std::string& fileName, const std::string& base64, const json& options) {
  std::unique_lock lock(importMu_, std::try_to_lock);
  if (!lock.owns_lock()) throw Error("an import is already running");
  const cardfile::Options o = cardfile::OptionsFromJSON(options);
  const spreadsheet::Grid g = readUpload(fileName, base64);
  const cardfile::Progress progress = importProgress();
  // Reads and checks the file again and takes nothing over from CheckImport, so cards stored since
  // then are seen. This runs before the workflow lock is taken, so a long check does not hold up
  // workflow steps.
  const cardfile::Checked checked = cardfile::ReadAndCheck(cand(), g, o, thisYear(), progress);
  const cardfile::Layout layout = cardfile::FindLayout(g);
  // The workflow lock: an import writes statuses of new cards, and must not interleave with a
  // step that moves cards into meetings.
  std::lock_guard workflow(workflowMu_);
  return importLog().Commit(cand(), fileName, layout.headers, checked, o, progress);
}

json App::UndoImport(std::int64_t importId) {
  std::unique_lock lock(importMu_, std::try_to_lock);
  if (!lock.owns_lock()) throw Error("an import is already running");
  // The photos of the cards it deletes go after their rows, as with any deleted card.
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> photoFiles;
  if (photos_) {
    // The names must be read before the undo, as the photo rows go with their cards. A card whose
    // names cannot be read is left out of the file removal, and the undo still goes ahead.
    for (std::int64_t id : importLog().CreatedCards(importId)) {
      try {
        photoFiles.emplace_back(id, photos_->FileNames(id));
      } catch (const std::exception&) {
      }
    }
  }
  cardfile::ImportLog::Undone undone;
  {
    std::lock_guard workflow(workflowMu_);
    undone = importLog().Undo(cand(), importId);
  }
  // Reached only when the undo did not throw, so a failed undo leaves the files alone. Without a
  // photo store the list is empty and photos_ is not touched.
  for (const auto& [id, files] : photoFiles) photos_->RemoveFiles(id, files);
  return json{{"deleted", undone.deleted}, {"restored", undone.restored}};
}

json App::ImportProgress() {
  // Taken so that phase, done and total come from the same report.
  std::lock_guard lock(progressMu_);
  return json{{"phase", importPhase_}, {"done", importDone_}, {"total", importTotal_}};
}

// Sets the flag and returns without waiting for the import to stop.
void App::CancelImport() { importCancel_ = true; }

std::string App::SaveImportReport(const std::string& csvText) {
  if (!shell_.Ready()) throw Error("app not ready");
  std::string path = shell_.AskSavePath({.title = "Import report",
                                         .suggestedName = "import-report-" + todayStamp() + ".csv",
                                         .filterName = "CSV",
                                         .filterPattern = "*.csv"});
  // A blank path means no file was chosen: nothing is written and the caller gets an empty string.
  if (candidate::TrimSpace(path).empty()) return "";
  if (!path.ends_with(".csv")) path += ".csv";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // The UTF-8 byte order mark lets Excel read Hebrew text correctly.
  f << "\xEF\xBB\xBF" << csvText;
  // Buffered text may fail only when it is written out, so the flush comes before the check. That
  // one check also catches a file that could not be opened.
  f.flush();
  if (!f) throw Error("cannot write spreadsheet: " + path);
  return path;
}

// Format and readiness are checked first, so a call that cannot succeed fails before the search
// and the save dialog.
std::string App::ExportCardsSpreadsheet(const json& filter, const std::string& format, bool includePrivate) {
  if (format != "xlsx" && format != "csv") throw Error("unsupported file type: " + format);
  if (!shell_.Ready()) throw Error("app not ready");
  // value() throws on anything but an object, so a null filter becomes an empty one and the
  // defaults apply: Hebrew, by name, ascending.
  const json f = filter.is_object() ? filter : json::object();
  candidate::SearchFilter search;
  // "whole" leaves the search filter at its defaults and ignores the other conditions in the JSON.
  if (!f.value("whole", false)) search = f.get<candidate::SearchFilter>();
  const std::string language = f.value("language", std::string("he"));
  // This search also repairs statuses from the pairs, so the export shows the repaired ones and
  // may update stored cards on the way.
  std::vector<candidate::Candidate> cards = SearchCandidates(search);
  const std::string column = f.value("sort", std::string("name"));
  const bool descending = f.value("dir", std::string("asc")) == "desc";
  sortLikeTheList(cards, column, descending);

  std::string path = shell_.AskSavePath({.title = language == "en" ? "Export cards" : "ייצוא כרטיסים",
                                         .suggestedName = "cards-" + todayStamp() + "." + format,
                                         .filterName = format == "xlsx" ? "Excel" : "CSV",
                                         .filterPattern = "*." + format});
  if (candidate::TrimSpace(path).empty()) return "";
  // "cards" becomes "cards.xlsx" or "cards.csv", so the name agrees with the format written below.
  if (!path.ends_with("." + format)) path += "." + format;
  const spreadsheet::Table table = cardfile::CardsTable(cards, language, includePrivate);
  if (format == "xlsx") {
    spreadsheet::WriteXLSX(table, path);
  } else {
    spreadsheet::WriteCSV(table, path);
  }
  return path;
}

cardfile::ImportLog& App::importLog() {
  if (!importLog_) throw Error("database not available");
  return *importLog_;
}

}  // namespace kelvarinth::app
