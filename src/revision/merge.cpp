/*
 * Merges a record field by field, comparing each side with the base to tell which of them changed
 * it.
 */
#include "revision/merge.hpp"

namespace kelvarinth::revision {

namespace {

const nlohmann::json& member(const nlohmann::json& record, const std::string& key) {
  // Static, because the returned reference must stay valid after the call.
  static const nlohmann::json null;
  const auto it = record.find(key);
  return it == record.end() ? null : *it;
}

}  // namespace

Merged MergeFields(const nlohmann::json& mine, const nlohmann::json& base, const nlohmann::json& stored,
                   std::initializer_list<std::string_view> fields) {
  Merged out{mine, {}};
  for (const std::string_view field : fields) {
    const std::string key(field);
    const auto& m = member(mine, key);
    const auto& b = member(base, key);
    const auto& s = member(stored, key);
    if (m == b) {
      // A field missing from stored is written here as null, not removed.
      out.Record[key] = s;
    } else if (s != b && s != m) {
      out.Conflicts.push_back(key);
    }
  }
  return out;
}

}  // namespace kelvarinth::revision
