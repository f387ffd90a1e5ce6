/*
 * Converts cards, references and search filters to and from JSON through the to_json and from_json
 * overloads that nlohmann::json looks up by type. One table of scalar members is walked by both
 * the card's encoder and its decoder, while references, photos, partner fields and the base are
 * handled beside it. Decoding resets the target and then reads through JsonFields, so absent keys
 * end as defaults and wrong types throw. Whole lists of cards have their own serializer, which can
 * take the strings over instead of copying them.
 */
#include <type_traits>

#include <nlohmann/json.hpp>

#include "candidate/candidate.hpp"
#include "candidate/json_fields.hpp"
#include "candidate/search_filter.hpp"

namespace kelvarinth::candidate {

using nlohmann::json;

void to_json(json& j, const Reference& r) {
  j = json::object();
  // Members go straight into the underlying map. The assignment above must come first, since
  // get_ref throws unless the value already is an object.
  auto& o = j.get_ref<json::object_t&>();
  o.emplace("id", r.ID);
  o.emplace("candidateId", r.CandidateID);
  o.emplace("name", r.Name);
  o.emplace("phone", r.Phone);
  o.emplace("note", r.Note);
  o.emplace("sortOrder", r.SortOrder);
}

void from_json(const json& j, Reference& r) {
  const JsonFields f(j, "reference");
  // Clears what the caller's object held, so that a missing key cannot leave an old value behind.
  // The object check above runs earlier, so input of the wrong kind throws with r untouched.
  r = Reference{};
  f.Get("id", r.ID);
  f.Get("candidateId", r.CandidateID);
  f.Get("name", r.Name);
  f.Get("phone", r.Phone);
  f.Get("note", r.Note);
  f.Get("sortOrder", r.SortOrder);
}

// Every stored or computed member with its key, in the card's order; one table serves both
// directions so that a key cannot be written under one name and read under another.
template <class Card, class Visit>
void eachScalar(Card& c, Visit&& v) {
  // The visitor gets each member by reference, const or not as Card is, so the same list can copy,
  // move or fill. A new scalar member needs a line here and one in the text writer's appendCard.
  v("id", c.ID);
  v("firstName", c.FirstName);
  v("lastName", c.LastName);
  v("nickname", c.Nickname);
  v("gender", c.Gender);
  v("birthDate", c.BirthDate);
  v("birthHy", c.BirthHY);
  v("birthHm", c.BirthHM);
  v("birthHd", c.BirthHD);
  v("phone", c.Phone);
  v("phone2", c.Phone2);
  v("email", c.Email);
  v("city", c.City);
  v("address", c.Address);
  v("community", c.Community);
  v("kehillah", c.Kehillah);
  v("religiosity", c.Religiosity);
  v("style", c.Style);
  v("school", c.School);
  v("education", c.Education);
  v("occupation", c.Occupation);
  v("workplace", c.Workplace);
  v("fatherName", c.FatherName);
  v("motherName", c.MotherName);
  v("siblingsCount", c.SiblingsCount);
  v("familyBackground", c.FamilyBackground);
  v("parentsCity", c.ParentsCity);
  v("heightCm", c.HeightCM);
  v("appearance", c.Appearance);
  v("hobbies", c.Hobbies);
  v("personality", c.Personality);
  v("health", c.Health);
  v("wantAgeMin", c.WantAgeMin);
  v("wantAgeMax", c.WantAgeMax);
  v("wantCommunity", c.WantCommunity);
  v("wantKehillah", c.WantKehillah);
  v("wantEducation", c.WantEducation);
  v("wantOccupation", c.WantOccupation);
  v("wantNotes", c.WantNotes);
  v("status", c.Status);
  v("shadchanNotes", c.ShadchanNotes);
  v("privateNotes", c.PrivateNotes);
  v("externalId", c.ExternalID);
  v("syncStatus", c.SyncStatus);
  v("createdAt", c.CreatedAt);
  v("updatedAt", c.UpdatedAt);
  v("version", c.Version);
  v("age", c.Age);
  v("hebrewAge", c.HebrewAge);
  v("hebrewBirthLabel", c.HebrewBirthLabel);
}

namespace {

template <class Card>
void encode(json& j, Card&& c) {
  j = json::object();
  auto& o = j.get_ref<json::object_t&>();
  // Constness picks the mode: a const card is copied from, a mutable one has its strings moved out
  // and is left with unspecified text in them. References, photos and partner fields are copied in
  // both modes.
  if constexpr (std::is_const_v<std::remove_reference_t<Card>>) {
    eachScalar(c, [&](const char* key, const auto& value) { o.emplace(key, value); });
  } else {
    eachScalar(c, [&](const char* key, auto& value) { o.emplace(key, std::move(value)); });
  }
  json refs = json::array();
  auto& arr = refs.get_ref<json::array_t&>();
  arr.reserve(c.References.size());
  for (const auto& r : c.References) arr.emplace_back(r);
  o.emplace("references", std::move(refs));
  // Null means the photos were not loaded into the card, an empty array that there are none; the
  // decoder keeps the two apart.
  if (c.Photos) {
    o.emplace("photos", *c.Photos);
  } else {
    o.emplace("photos", nullptr);
  }
  // Partner members are written when set; an absent key reads back as zero or empty, so nothing is
  // lost.
  if (c.MatchPartnerID != 0) o.emplace("matchPartnerId", c.MatchPartnerID);
  if (!c.MatchPartnerName.empty()) o.emplace("matchPartnerName", c.MatchPartnerName);
  if (!c.MatchPairStatus.empty()) o.emplace("matchPairStatus", c.MatchPairStatus);
}

}  // namespace

void to_json(json& j, const Candidate& c) { encode(j, c); }

// Inside the body c is an lvalue, so Card is deduced as Candidate& without const and encode takes
// its moving branch even without std::move here.
void to_json(json& j, Candidate&& c) { encode(j, c); }

void from_json(const json& j, Candidate& c) {
  const JsonFields f(j, "candidate");
  c = Candidate{};
  eachScalar(c, [&](const char* key, auto& value) { f.Get(key, value); });
  if (const auto* refs = f.Array("references")) {
    c.References.reserve(refs->size());
    for (const auto& r : *refs) c.References.push_back(r.get<Reference>());
  }
  if (const auto* ps = f.Array("photos")) {
    // Done before the loop so that "photos": [] gives a present but empty list, while a missing or
    // null key leaves the optional unset.
    c.Photos.emplace();
    for (const auto& p : *ps) {
      const JsonFields pf(p, "photo");
      photos::Photo photo;
      pf.Get("id", photo.ID);
      pf.Get("candidateId", photo.CandidateID);
      pf.Get("filename", photo.Filename);
      pf.Get("sortOrder", photo.SortOrder);
      pf.Get("dataUrl", photo.DataURL);
      c.Photos->push_back(std::move(photo));
    }
  }
  f.Get("matchPartnerId", c.MatchPartnerID);
  f.Get("matchPartnerName", c.MatchPartnerName);
  f.Get("matchPairStatus", c.MatchPairStatus);
  // The base is a whole card read by this same function. A base nested inside it is parsed too and
  // then dropped, so the chain is one card deep. encode writes no "base" key, so it travels inward
  // only.
  if (const auto it = j.find("base"); it != j.end() && !it->is_null()) {
    Candidate base = it->get<Candidate>();
    base.Base.reset();
    c.Base = std::make_shared<const Candidate>(std::move(base));
  }
}

void to_json(json& j, const SearchFilter& s) {
  j = json{{"query", s.Query},       {"gender", s.Gender},     {"ageMin", s.AgeMin},
           {"ageMax", s.AgeMax},     {"community", s.Community}, {"kehillah", s.Kehillah},
           {"city", s.City},         {"status", s.Status},     {"frozenOnly", s.FrozenOnly}};
  // Without a page the key is absent, which from_json reads back as no paging.
  if (s.Page) {
    j["page"] = json{{"limit", s.Page->Limit},           {"offset", s.Page->Offset},
                     {"sortBy", s.Page->SortBy},         {"descending", s.Page->Descending},
                     {"valueOrder", s.Page->ValueOrder}, {"withTotal", s.Page->WithTotal}};
  }
}

void from_json(const json& j, SearchFilter& s) {
  const JsonFields f(j, "filter");
  s = SearchFilter{};
  f.Get("query", s.Query);
  f.Get("gender", s.Gender);
  f.Get("ageMin", s.AgeMin);
  f.Get("ageMax", s.AgeMax);
  f.Get("community", s.Community);
  f.Get("kehillah", s.Kehillah);
  f.Get("city", s.City);
  f.Get("status", s.Status);
  f.Get("frozenOnly", s.FrozenOnly);
  if (const auto page = j.find("page"); page != j.end() && !page->is_null()) {
    const JsonFields p(*page, "page");
    // Filled and checked apart from s, so a page that fails a check is not stored in the filter.
    SearchPage out;
    p.Get("limit", out.Limit);
    p.Get("offset", out.Offset);
    p.Get("sortBy", out.SortBy);
    p.Get("descending", out.Descending);
    if (const auto* order = p.Array("valueOrder")) {
      for (const auto& word : *order) {
        // Checked by hand so that a wrong element raises the project's Error with the key's name,
        // not the library's own type exception.
        if (!word.is_string()) throw Error("valueOrder: expected string");
        out.ValueOrder.push_back(word.get<std::string>());
      }
    }
    p.Get("withTotal", out.WithTotal);
    // Both ends are allowed: 1 and kMaxPageRows pass, 0 and kMaxPageRows + 1 throw.
    if (out.Limit < 1 || out.Limit > kMaxPageRows) {
      throw Error("page: limit must be 1 to " + std::to_string(kMaxPageRows));
    }
    if (out.Offset < 0) throw Error("page: offset must not be negative");
    s.Page = std::move(out);
  }
}

}  // namespace kelvarinth::candidate

namespace nlohmann {

using kelvarinth::candidate::Candidate;

void adl_serializer<std::vector<Candidate>>::to_json(json& j, const std::vector<Candidate>& list) {
  json::array_t arr;
  arr.reserve(list.size());
  for (const auto& c : list) arr.emplace_back(c);
  j = std::move(arr);
}

void adl_serializer<std::vector<Candidate>>::to_json(json& j, std::vector<Candidate>&& list) {
  json::array_t arr;
  arr.reserve(list.size());
  // The cast selects the Candidate&& overload, which moves each card's scalar strings into the
  // JSON value.
  for (auto& c : list) arr.emplace_back(std::move(c));
  // The cards are hollowed out by now; clearing leaves the caller an empty list instead of cards
  // with missing text.
  list.clear();
  j = std::move(arr);
}

void adl_serializer<std::vector<Candidate>>::from_json(const json& j, std::vector<Candidate>& list) {
  if (!j.is_array()) throw kelvarinth::Error("candidates: expected array");
  // A bad element throws from the loop below, leaving the list with the cards read before it.
  list.clear();
  for (const auto& e : j) list.push_back(e.get<Candidate>());
}

}  // namespace nlohmann
