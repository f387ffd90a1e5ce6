/*
 * Converts between the service's JSON and the plain structs, in both directions. Two tables pair
 * each text or integer key with a struct field, and decoding and encoding of a profile both loop
 * over them, so the two directions can't drift apart. Decoding goes from the whole answer down to
 * profiles and photos and carries a path along, which lets an error name the exact member. Photos
 * are handled apart from the tables because they are a nested list.
 */
#include "syncweb/wire.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "syncweb/json_reader.hpp"

namespace kelvarinth::syncweb {
namespace {

// The pointer to member lets one loop fill or read every text field. A new text field of the
// profile needs only its struct member and a row in kTexts.
struct TextMember {
  const char* key;
  std::string RemoteCandidate::*field;
};
struct IntMember {
  const char* key;
  std::int64_t RemoteCandidate::*field;
};

using C = RemoteCandidate;
constexpr TextMember kTexts[] = {
    {"publicId", &C::publicId},
    {"email", &C::email},
    {"firstName", &C::firstName},
    {"lastName", &C::lastName},
    {"nickname", &C::nickname},
    {"gender", &C::gender},
    {"birthDate", &C::birthDate},
    {"phone", &C::phone},
    {"phone2", &C::phone2},
    {"city", &C::city},
    {"address", &C::address},
    {"community", &C::community},
    {"kehillah", &C::kehillah},
    {"religiosity", &C::religiosity},
    {"style", &C::style},
    {"school", &C::school},
    {"education", &C::education},
    {"occupation", &C::occupation},
    {"workplace", &C::workplace},
    {"fatherName", &C::fatherName},
    {"motherName", &C::motherName},
    {"familyBackground", &C::familyBackground},
    {"parentsCity", &C::parentsCity},
    {"appearance", &C::appearance},
    {"hobbies", &C::hobbies},
    {"personality", &C::personality},
    {"health", &C::health},
    {"wantCommunity", &C::wantCommunity},
    {"wantKehillah", &C::wantKehillah},
    {"wantEducation", &C::wantEducation},
    {"wantOccupation", &C::wantOccupation},
    {"wantNotes", &C::wantNotes},
    {"status", &C::status},
    {"lockedPairId", &C::lockedPairId},
    {"lockedPartnerPublicId", &C::lockedPartnerPublicId},
    {"createdAt", &C::createdAt},
    {"updatedAt", &C::updatedAt},
};
constexpr IntMember kInts[] = {
    {"siblingsCount", &C::siblingsCount},
    {"heightCm", &C::heightCm},
    {"wantAgeMin", &C::wantAgeMin},
    {"wantAgeMax", &C::wantAgeMax},
};

// Null passes as well as a list, so callers still have to test is_array before they walk the
// value.
void expectArray(const nlohmann::json& value, const std::string& where) {
  if (value.is_array() || value.is_null()) return;
  throw JsonError(fmt::format("{}: expected a list, got {}", where, value.type_name()));
}

RemotePhoto decodePhoto(const nlohmann::json& j, const std::string& where) {
  ExpectObject(j, where);
  RemotePhoto p;
  ReadInt(j, "id", p.id, where);
  ReadText(j, "url", p.url, where);
  ReadInt(j, "sortOrder", p.sortOrder, where);
  return p;
}

RemoteCandidate decodeCandidate(const nlohmann::json& j, const std::string& where) {
  ExpectObject(j, where);
  RemoteCandidate c;
  // The member access binds first: c.*m.field means c.*(m.field), the field of c that this row
  // names.
  for (const auto& m : kTexts) ReadText(j, m.key, c.*m.field, where);
  for (const auto& m : kInts) ReadInt(j, m.key, c.*m.field, where);
  if (const auto it = j.find("photos"); it != j.end()) {
    const std::string at = where + ".photos";
    expectArray(*it, at);
    if (it->is_array()) {
      // The index goes into the path, so a bad photo is reported as, for example,
      // "candidates[2].photos[0]".
      for (std::size_t i = 0; i < it->size(); ++i) c.photos.push_back(decodePhoto((*it)[i], fmt::format("{}[{}]", at, i)));
    }
  }
  return c;
}

}  // namespace

PullResult DecodePullResult(const nlohmann::json& doc) {
  ExpectObject(doc, "pull answer");
  PullResult r;
  ReadBool(doc, "ok", r.ok);
  ReadText(doc, "serverTime", r.serverTime);
  if (const auto it = doc.find("candidates"); it != doc.end()) {
    expectArray(*it, "candidates");
    if (it->is_array()) {
      r.candidates.reserve(it->size());
      for (std::size_t i = 0; i < it->size(); ++i) {
        r.candidates.push_back(decodeCandidate((*it)[i], fmt::format("candidates[{}]", i)));
      }
    }
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> DecodeStatuses(const nlohmann::json& doc) {
  ExpectObject(doc, "status answer");
  std::vector<std::pair<std::string, std::string>> out;
  const auto it = doc.find("statuses");
  // A missing or null "statuses" means no statuses and gives an empty list. Any other value that
  // isn't an object is an error.
  if (it == doc.end() || it->is_null()) return out;
  ExpectObject(*it, "statuses");
  // The JSON object keeps its keys sorted, so the pairs come out in order of identifier, not in
  // the order sent.
  for (const auto& [id, entry] : it->items()) {
    const std::string where = "statuses." + id;
    ExpectObject(entry, where);
    std::string status;
    ReadText(entry, "status", status, where);
    out.emplace_back(id, status);
  }
  return out;
}

void to_json(nlohmann::json& j, const RemotePhoto& p) {
  j = nlohmann::json{{"id", p.id}, {"url", p.url}, {"sortOrder", p.sortOrder}};
}

void to_json(nlohmann::json& j, const RemoteCandidate& c) {
  j = nlohmann::json::object();
  // Every key is written, even for an empty text or a zero, so the output always has the full set
  // of members.
  for (const auto& m : kTexts) j[m.key] = c.*m.field;
  for (const auto& m : kInts) j[m.key] = c.*m.field;
  // Each photo goes through the to_json above. A profile without photos gets an empty list, not
  // null.
  j["photos"] = c.photos;
}

}  // namespace kelvarinth::syncweb
