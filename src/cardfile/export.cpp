/*
 * Turns a list of cards into a spreadsheet table with a column for each entry of Fields(), less
 * the private notes unless asked for. Headers and cell kinds are settled at once, while the cell
 * texts are made a row at a time whenever fill is called.
 */
#include "cardfile/export.hpp"

#include "cardfile/fields.hpp"

namespace kelvarinth::cardfile {

namespace {

spreadsheet::CellKind cellKind(Kind k) {
  switch (k) {
    case Kind::Date: return spreadsheet::CellKind::Date;
    case Kind::Height:
    case Kind::Count: return spreadsheet::CellKind::Number;
    default: return spreadsheet::CellKind::Text;
  }
}

}  // namespace

spreadsheet::Table CardsTable(const std::vector<candidate::Candidate>& cards, const std::string& language,
                              bool includePrivate) {
  const bool hebrew = language != "en";
  std::vector<const Field*> fields;
  spreadsheet::Table t;
  for (const Field& f : Fields()) {
    if (!includePrivate && f.text == &candidate::Candidate::PrivateNotes) continue;
    fields.push_back(&f);
    t.columns.push_back({hebrew ? f.he : f.en, cellKind(f.kind)});
  }
  t.rows = cards.size();
  t.rightToLeft = hebrew;
  const std::string male = hebrew ? "זכר" : "Male", female = hebrew ? "נקבה" : "Female";
  // Only cards is held by reference; the locals are copied because they end with this function.
  // The Field pointers stay good, as they point into a static table.
  t.fill = [&cards, fields, male, female](std::size_t row, std::vector<std::string>& cells) {
    const candidate::Candidate& c = cards[row];
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& f = *fields[i];
      if (f.kind == Kind::Gender) {
        cells[i] = c.Gender == "male" ? male : c.Gender == "female" ? female : c.Gender;
      } else if (f.text) {
        cells[i] = c.*f.text;
      } else if (c.*f.number != 0) {
        // A zero leaves its cell untouched, so fill relies on cells arriving blank and with a
        // place for each column.
        cells[i] = std::to_string(c.*f.number);
      }
    }
  };
  return t;
}

}  // namespace kelvarinth::cardfile
