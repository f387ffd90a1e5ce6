/*
 * Converts meetings to and from JSON. Decoding clears the target, reads the plain fields by key
 * and then, if a "base" object is present, decodes it as a meeting of its own and attaches it as a
 * shared, read-only copy.
 */
#include "meetings/meeting.hpp"

#include <nlohmann/json.hpp>

#include "candidate/json_fields.hpp"

namespace kelvarinth::meetings {

using nlohmann::json;

void to_json(json& j, const Meeting& m) {
  j = json{{"id", m.ID},           {"matchPairId", m.MatchPairID}, {"title", m.Title},
           {"body", m.Body},       {"startAt", m.StartAt},         {"endAt", m.EndAt},
           {"color", m.Color},     {"status", m.Status},           {"createdAt", m.CreatedAt},
           {"updatedAt", m.UpdatedAt}, {"version", m.Version}};
}

void from_json(const json& j, Meeting& m) {
  const candidate::JsonFields f(j, "meeting");
  m = Meeting{};
  f.Get("id", m.ID);
  f.Get("matchPairId", m.MatchPairID);
  f.Get("title", m.Title);
  f.Get("body", m.Body);
  f.Get("startAt", m.StartAt);
  f.Get("endAt", m.EndAt);
  f.Get("color", m.Color);
  f.Get("status", m.Status);
  f.Get("createdAt", m.CreatedAt);
  f.Get("updatedAt", m.UpdatedAt);
  f.Get("version", m.Version);
  if (const auto it = j.find("base"); it != j.end() && !it->is_null()) {
    // Calls this same from_json again for the nested object, so a base is checked like any
    // meeting.
    Meeting base = it->get<Meeting>();
    // Drops a base inside the base, so a decoded meeting carries one earlier state at most.
    base.Base.reset();
    m.Base = std::make_shared<const Meeting>(std::move(base));
  }
}

}  // namespace kelvarinth::meetings
