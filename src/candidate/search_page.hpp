#pragma once
// A long search shown a page at a time: the matching cards are read as a few columns each,
// sorted and counted here, and only the page's cards are read whole.
#include <cstdint>
#include <string>
#include <vector>

#include "candidate/search_filter.hpp"

namespace kelvarinth::candidate {

// What sorting, counting and the status repair need of a matching card.
struct SearchRow {
  std::int64_t ID = 0;
  std::string FirstName, LastName, Gender, City, Community, Kehillah, Phone, Status;
  std::int64_t Age = 0, HebrewAge = 0;
  std::int64_t MatchPartnerID = 0;
  std::string MatchPartnerName, MatchPairStatus;
};

// Sorts as the search table sorts on the page: by the column's value in the Hebrew
// collation (digit runs by number, case and accents ignored), a number against a number by
// value, the empty values last in both directions, ties in the list's own order. Throws
// Error for a column the table does not have.
void SortSearchRows(std::vector<SearchRow>& rows, const SearchPage& page);

}  // namespace kelvarinth::candidate
