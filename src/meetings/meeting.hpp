#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvarinth::meetings {

inline constexpr const char* DefaultColor = "#3b82f6";
inline constexpr const char* DefaultStatus = "planned";

// One meeting in the log of a pair. Times are the page's ISO 8601 texts, stored as sent.
struct Meeting {
  std::int64_t ID = 0;  // 0 = not stored yet
  std::int64_t MatchPairID = 0;
  std::string Title;
  std::string Body;
  std::string StartAt;
  std::string EndAt;
  std::string Color;  // "#" and six hexadecimal digits
  std::string Status;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::int64_t Version = 0;  // renewed by every write; 0 from a caller that does not know it
  // The meeting as the editor loaded it ("base"), sent with a save so that a save made from an
  // older version keeps what was written since in the fields the editor left alone.
  std::shared_ptr<const Meeting> Base;

  bool operator==(const Meeting&) const = default;
};

// Keys "id", "matchPairId", "title", "body", "startAt", "endAt", "color", "status",
// "createdAt", "updatedAt", "version"; "base" is read only. Decoding: a missing key or null is the zero value; a value of
// another type throws Error("<key>: expected <type>").
void to_json(nlohmann::json& j, const Meeting& m);
void from_json(const nlohmann::json& j, Meeting& m);

}  // namespace kelvarinth::meetings
