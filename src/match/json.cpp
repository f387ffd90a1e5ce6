/*
 * Translates suggest options, suggestions and pair comparisons to JSON, and the options back
 * again, through the to_json and from_json overloads that nlohmann finds by argument type. The two
 * optional age deltas pass through a pair of helpers, so an unset delta is written as null and
 * read back as unset, distinct from a delta of 0.
 */
#include <nlohmann/json.hpp>

#include "candidate/json_fields.hpp"
#include "match/engine.hpp"

namespace kelvarinth::match {

using nlohmann::json;

namespace {

// Null and a missing key both mean "not given"; a given value must be a whole number.
void getOptional(const nlohmann::json& j, const candidate::JsonFields& f, const char* key,
                 std::optional<std::int64_t>& out) {
  out.reset();
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  std::int64_t v = 0;
  // Decoding goes through a plain integer, so out is set only once Get has returned; if it throws,
  // out stays empty.
  f.Get(key, v);
  out = v;
}

json optionalJson(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

void to_json(json& j, const SuggestOptions& o) {
  j = json{{"ignoreHardLimits", o.IgnoreHardLimits},
           {"customAgeMinDelta", optionalJson(o.CustomAgeMinDelta)},
           {"customAgeMaxDelta", optionalJson(o.CustomAgeMaxDelta)},
           {"customHeightMin", o.CustomHeightMin},
           {"customHeightMax", o.CustomHeightMax},
           {"includeRejected", o.IncludeRejected},
           {"limit", o.Limit}};
}

void from_json(const json& j, SuggestOptions& o) {
  const candidate::JsonFields f(j, "suggest options");
  // Drops whatever the caller's object held, so one that is reused carries nothing over.
  o = SuggestOptions{};
  f.Get("ignoreHardLimits", o.IgnoreHardLimits);
  getOptional(j, f, "customAgeMinDelta", o.CustomAgeMinDelta);
  getOptional(j, f, "customAgeMaxDelta", o.CustomAgeMaxDelta);
  f.Get("customHeightMin", o.CustomHeightMin);
  f.Get("customHeightMax", o.CustomHeightMax);
  f.Get("includeRejected", o.IncludeRejected);
  f.Get("limit", o.Limit);
}

void to_json(json& j, const Suggestion& s) {
  j = json{{"candidate", s.Candidate}, {"score", s.Score}, {"priorPairStatus", s.PriorPairStatus}};
  // Both reject keys are left out when their text is empty, so a reader must treat them as
  // optional.
  if (!s.RejectReason.empty()) j["rejectReason"] = s.RejectReason;
  if (!s.RejectNotes.empty()) j["rejectNotes"] = s.RejectNotes;
  j["ageGap"] = s.AgeGap;
}

void to_json(json& j, const CompareResult& r) { j = json{{"a", r.A}, {"b", r.B}, {"score", r.Score}}; }

}  // namespace kelvarinth::match
