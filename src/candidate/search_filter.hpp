#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kelvarinth::candidate {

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

  bool operator==(const SearchFilter&) const = default;
};

// Keys "query", "gender", "ageMin", "ageMax", "community", "kehillah", "city", "status",
// "frozenOnly".
void to_json(nlohmann::json& j, const SearchFilter& f);
void from_json(const nlohmann::json& j, SearchFilter& f);

// Pick-list values by option key ("city", "religiosity", "style", "school", "education",
// "occupation", "appearance", "edah", "kehillah"); a key is present only when it has values.
using FieldOptions = std::map<std::string, std::vector<std::string>>;

}  // namespace kelvarinth::candidate
