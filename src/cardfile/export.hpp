#pragma once
#include <string>
#include <vector>

#include "candidate/candidate.hpp"
#include "spreadsheet/write.hpp"

namespace kelvarinth::cardfile {

// The cards as a sheet: one column per field in the interface's language ("he" or "en"),
// headers the import knows again, private notes only when asked for. The table reads the
// cards from `cards`, which must outlive it.
spreadsheet::Table CardsTable(const std::vector<candidate::Candidate>& cards, const std::string& language,
                              bool includePrivate);

}  // namespace kelvarinth::cardfile
