#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "candidate/repo.hpp"
#include "spreadsheet/grid.hpp"
#include "store/store.hpp"

namespace kelvarinth::cardfile {

// The mapping value of a column whose cells go into the matchmaker's notes under its header.
inline constexpr const char* kAsNote = "asNote";

// Where the list starts in the grid: the first of the first rows with two or more different texts
// (a title merged across the top is skipped), its texts the headers.
struct Layout {
  std::size_t headerRow = 0;  // index into Grid::rows
  std::vector<std::string> headers;
};
Layout FindLayout(const spreadsheet::Grid& g);

// The field of each column by its header; a second column of a field that has a second one
// (phone) goes there; "" for a column no field was found for.
std::vector<std::string> GuessMapping(const std::vector<std::string>& headers);
// The headers as one key, for remembering a mapping.
std::string HeadersKey(const std::vector<std::string>& headers);

// What the user chose for a row that may be a card already there.
struct Decision {
  std::string action;  // "skip", "create" or "fill"
  std::int64_t target = 0;  // the card to fill; 0 for the strongest possible duplicate
};

struct Options {
  std::vector<std::string> mapping;  // a field key, kAsNote or "" per column
  std::map<std::int64_t, Decision> decisions;  // by row number
  Decision all;  // for rows with possible duplicates and no decision of their own; "skip" when empty
  std::map<std::pair<std::int64_t, std::size_t>, std::string> fixes;  // (row, column) -> the text to read instead
};
// Keys "mapping", "decisions" ({"<row>": "skip" | {"action", "target"}, "all": ...}) and
// "fixes" ([{"row", "column", "value"}]). Errors name what is wrong.
Options OptionsFromJSON(const nlohmann::json& j);

// A row that cannot be read, in the words the page translates.
struct RowProblem {
  std::int64_t row = 0;  // as the spreadsheet numbers it (the header is usually row 1)
  std::string column;    // its header
  std::string message;
};
void to_json(nlohmann::json& j, const RowProblem& p);

// A row read into a card, with the cards it may repeat.
struct RowCard {
  std::int64_t row = 0;
  candidate::Candidate card;
  std::vector<candidate::Duplicate> duplicates;  // in the card file
  std::vector<std::int64_t> earlierRows;         // rows above it in the same file
};

struct Checked {
  std::vector<RowCard> rows;
  std::vector<RowProblem> refused;
};

// Tells how far a long step is (done of total), and whether to go on.
struct Progress {
  std::function<void(const char* phase, std::size_t done, std::size_t total)> report;
  const std::atomic<bool>* cancel = nullptr;
  void operator()(const char* phase, std::size_t done, std::size_t total) const;  // throws Error("import cancelled")
};

// Reads every data row with the mapping (two columns to one field are refused) and checks
// each card against the card file and the rows above it. Empty rows are passed over.
Checked ReadAndCheck(candidate::Repo& repo, const spreadsheet::Grid& g, const Options& options, int thisYear,
                     const Progress& progress);

struct Summary {
  std::int64_t created = 0, filled = 0, skipped = 0;
  std::vector<RowProblem> refused;
  std::int64_t importId = 0;
};
void to_json(nlohmann::json& j, const Summary& s);

// The log of imports in the database: what the last one created and filled, so that it can
// be undone until the next one, and the mapping chosen for each set of headers.
class ImportLog {
 public:
  explicit ImportLog(store::Store& db) : db_(db) {}

  // Writes the checked rows as decided, in one transaction with the log of the import and the
  // remembered mapping. A fill never overwrites: only the card's empty fields take the row's.
  Summary Commit(candidate::Repo& repo, const std::string& fileName, const std::vector<std::string>& headers,
                 const Checked& checked, const Options& options, const Progress& progress);

  struct Undone {
    std::int64_t deleted = 0, restored = 0;
  };
  // Deletes the cards the import created and empties the fields it filled (those still as it
  // left them). Only the last import, once. Errors: "nothing to undo", "only the last import
  // can be undone", "a card of this import is in a match".
  Undone Undo(candidate::Repo& repo, std::int64_t importId);
  // The cards the import created that still exist.
  std::vector<std::int64_t> CreatedCards(std::int64_t importId);
  // The summary of an import as it was given, or NotFound.
  Summary SummaryOf(std::int64_t importId);

  // The mapping last used for these headers, or empty.
  std::vector<std::string> RememberedMapping(const std::vector<std::string>& headers);

 private:
  store::Store& db_;
};

}  // namespace kelvarinth::cardfile
