/*
 * Turns a stored photo into a JSON object, adding the data URL only when there is one.
 */
#include "photos/photo.hpp"

#include <nlohmann/json.hpp>

namespace kelvarinth::photos {

void to_json(nlohmann::json& j, const Photo& p) {
  j = nlohmann::json{{"id", p.ID}, {"candidateId", p.CandidateID}, {"filename", p.Filename}, {"sortOrder", p.SortOrder}};
  if (!p.DataURL.empty()) j["dataUrl"] = p.DataURL;
}

}  // namespace kelvarinth::photos
