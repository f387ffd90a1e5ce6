#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace kelvarinth::revision {

// A save made from an older read of a record that cannot be merged with what was written
// since; the message is the sentence the user sees.
class Conflict : public Error {
 public:
  using Error::Error;
};

struct Merged {
  nlohmann::json Record;               // `mine` with the merged fields
  std::vector<std::string> Conflicts;  // fields both sides changed, to different values
};

// Three-way merge of one record by field: a field the editor changed from `base` keeps the
// editor's value, a field it left alone takes the stored value. The three are JSON objects;
// a missing member counts as null.
Merged MergeFields(const nlohmann::json& mine, const nlohmann::json& base, const nlohmann::json& stored,
                   std::initializer_list<std::string_view> fields);

}  // namespace kelvarinth::revision
