/*
 * Checks the JSON form of cards, card lists and search filters, mostly by encoding, decoding and
 * comparing with the start value. Other tests feed hand-written JSON to pin what counts as absent,
 * what is refused and the exact error text. A last test covers FullName, which has no part in
 * JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "candidate/candidate.hpp"
#include "candidate/search_filter.hpp"
#include "error/error.hpp"

namespace kelvarinth::candidate {
namespace {

using nlohmann::json;

// Photos and partner fields stay unset so that each test can choose them. The values need not
// agree with each other: encoding computes nothing, so "x" will do as a Hebrew label.
Candidate sample() {
  Candidate c;
  c.ID = 7;
  c.FirstName = "שרה";
  c.LastName = "Levi";
  c.BirthDate = "2000-01-01";
  c.BirthHY = 5760;
  c.HeightCM = 165;
  c.Kehillah = "a, b";
  c.PrivateNotes = "secret";
  c.Age = 25;
  c.HebrewBirthLabel = "x";
  c.References = {Reference{1, 7, "Rav", "050", "teacher", 0}};
  return c;
}

TEST(CandidateJsonTest, EveryKeyRoundTrips) {
  Candidate c = sample();
  c.Photos = std::vector<photos::Photo>{{3, 7, "1.jpg", 0, "data:image/jpeg;base64,AA=="}};
  c.MatchPartnerID = 9;
  c.MatchPartnerName = "Dan";
  c.MatchPairStatus = "in_meetings";
  const json j = c;
  // 50 scalar members, references, photos and three partner fields make 55. A new member changes
  // this number, and the partner fields count only because they were set above.
  EXPECT_EQ(j.size(), 55u);
  for (const char* key : {"id", "firstName", "lastName", "birthHy", "heightCm", "kehillah", "wantKehillah",
                          "privateNotes", "shadchanNotes", "externalId", "syncStatus", "createdAt", "updatedAt",
                          "version", "age", "hebrewAge", "hebrewBirthLabel", "references", "photos", "matchPartnerId"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  EXPECT_EQ(j["references"][0]["sortOrder"], 0);
  EXPECT_EQ(j["photos"][0]["dataUrl"], "data:image/jpeg;base64,AA==");
  EXPECT_EQ(j.get<Candidate>(), c);
}

TEST(CandidateJsonTest, EmptyPartnerFieldsAreLeftOutAndUnfilledPhotosAreNull) {
  const json j = sample();
  EXPECT_FALSE(j.contains("matchPartnerId"));
  EXPECT_FALSE(j.contains("matchPartnerName"));
  EXPECT_FALSE(j.contains("matchPairStatus"));
  EXPECT_TRUE(j.at("photos").is_null());
  Candidate c = sample();
  c.Photos.emplace();
  c.References.clear();
  const json k = c;
  // Unset photos encode as null, but an emptied optional holding no photos encodes as an array.
  EXPECT_EQ(k.at("photos"), json::array());
  EXPECT_EQ(k.at("references"), json::array());
}

TEST(CandidateJsonTest, AListHandedOverByValueEncodesLikeOneByOne) {
  Candidate c = sample();
  c.MatchPartnerName = "Dan";
  std::vector<Candidate> list{c, c};
  // Must come before the next line, which moves the list away and leaves it empty.
  const json byRef = list;
  const json byValue = std::move(list);
  EXPECT_EQ(byValue, json::array({json(c), json(c)}));
  EXPECT_EQ(byRef, byValue);
  EXPECT_EQ(byValue.get<std::vector<Candidate>>(), (std::vector<Candidate>{c, c}));
}

TEST(CandidateJsonTest, MissingKeysAndNullsAreZero) {
  // Null counts as missing, and 3.0 is accepted for an integer because it has no fraction; 170.5
  // is refused in the next test.
  const auto c = json::parse(R"({"firstName": "Avi", "heightCm": null, "references": null, "photos": null,
                                 "siblingsCount": 3.0})")
                     .get<Candidate>();
  Candidate want;
  want.FirstName = "Avi";
  want.SiblingsCount = 3;
  EXPECT_EQ(c, want);
}

TEST(CandidateJsonTest, WrongTypesAreRefusedByKey) {
  struct Case {
    const char* body;
    const char* error;
  };
  // The message names the innermost key without a path: a bad name inside references reports just
  // "name". 1e300 is caught by the range check made before the conversion to a 64-bit integer.
  const Case cases[] = {
      {R"({"firstName": 5})", "firstName: expected string"},
      {R"({"heightCm": "170"})", "heightCm: expected integer"},
      {R"({"heightCm": 170.5})", "heightCm: expected integer"},
      {R"({"id": 1e300})", "id: expected integer"},
      {R"({"references": {}})", "references: expected array"},
      {R"({"references": [{"name": []}]})", "name: expected string"},
      {R"({"references": [7]})", "reference: expected object"},
      {R"({"photos": "x"})", "photos: expected array"},
      {R"([])", "candidate: expected object"},
  };
  for (const auto& c : cases) {
    try {
      json::parse(c.body).get<Candidate>();
      // Reached only when no exception came, so input accepted by mistake fails the test too.
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.body;
    }
  }
}

TEST(SearchFilterJsonTest, KeysAndTypes) {
  const auto f = json::parse(R"({"query": "050", "ageMin": 20, "ageMax": 25, "frozenOnly": true, "city": "x"})")
                     .get<SearchFilter>();
  // Values are given by position, so this line depends on the order in which SearchFilter declares
  // its members.
  EXPECT_EQ(f, (SearchFilter{"050", "", 20, 25, "", "", "x", "", true}));
  EXPECT_EQ(json(f).get<SearchFilter>(), f);
  EXPECT_THROW(json::parse(R"({"frozenOnly": "yes"})").get<SearchFilter>(), Error);
}

TEST(CandidateTest, FullName) {
  Candidate c;
  c.ID = 17;
  // Without any name the card's number stands in.
  EXPECT_EQ(FullName(c), "#17");
  c.FirstName = "  Dina ";
  EXPECT_EQ(FullName(c), "Dina");
  c.LastName = "Cohen";
  // Only the ends are trimmed: the first name's own trailing space and the joining one both stay,
  // hence two spaces.
  EXPECT_EQ(FullName(c), "Dina  Cohen");
}

}  // namespace
}  // namespace kelvarinth::candidate
