#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvarinth::photos {

// One stored photo of a card, as the page and the documents see it.
struct Photo {
  std::int64_t ID = 0;
  std::int64_t CandidateID = 0;
  std::string Filename;
  std::int64_t SortOrder = 0;
  std::string DataURL;  // "data:<media type>;base64,<bytes>"; empty when the file is unreadable

  bool operator==(const Photo&) const = default;
};

// Keys "id", "candidateId", "filename", "sortOrder", "dataUrl" (left out when empty). Photos only
// travel out; a card sent by the page brings its photo list back, and a save ignores it.
void to_json(nlohmann::json& j, const Photo& p);

}  // namespace kelvarinth::photos
