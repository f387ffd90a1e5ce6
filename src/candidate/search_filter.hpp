#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kelvarinth::candidate {

// One page of a search, for a screen that shows a long list as the user scrolls.
struct SearchPage {
  std::int64_t Limit = 0;   // rows wanted, 1 to kMaxPageRows
  std::int64_t Offset = 0;  // rows skipped
  // The column the rows are sorted by: "name", "gender", "age", "city", "edah", "kehillah",
  // "phone", "status"; empty for the list's own order (family name, then first name).
  std::string SortBy;
  bool Descending = false;
  // For "gender" and "status": the stored words in the order of the labels the page shows for
  // them; other words follow, in their own order.
  std::vector<std::string> ValueOrder;
  bool WithTotal = false;  // also count every matching card

  bool operator==(const SearchPage&) const = default;
};
inline constexpr std::int64_t kMaxPageRows = 1000;

// What the search screen asks for. Empty texts and ages of 0 or less mean "no condition".
struct SearchFilter {
  std::string Query;      // looked for in nine columns
  std::string Gender;     // exact
  std::int64_t AgeMin = 0;  // on the Hebrew age
  std::int64_t AgeMax = 0;
  std::string Community;  // part of the text
  std::string Kehillah;
  std::string City;
  std::string Status;  // exact; ignored when FrozenOnly is set
  bool FrozenOnly = false;
  std::optional<SearchPage> Page;  // absent: the whole list, as one array

  bool operator==(const SearchFilter&) const = default;
};

// Keys "query", "gender", "ageMin", "ageMax", "community", "kehillah", "city", "status",
// "frozenOnly", and "page" ({"limit", "offset", "sortBy", "descending", "valueOrder",
// "withTotal"}) when a page is asked for.
void to_json(nlohmann::json& j, const SearchFilter& f);
void from_json(const nlohmann::json& j, SearchFilter& f);

// Pick-list values by option key ("city", "religiosity", "style", "school", "education",
// "occupation", "appearance", "edah", "kehillah"); a key is present only when it has values.
using FieldOptions = std::map<std::string, std::vector<std::string>>;

}  // namespace kelvarinth::candidate
