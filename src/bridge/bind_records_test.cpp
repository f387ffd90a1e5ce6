/*
 * Exercises the candidate operations through the served table, with JSON in and JSON out. The
 * tests cover a card's life from saving to deletion, both answer shapes of the search, duplicate
 * detection and refused input. Each test builds its own served app and starts with no cards, so
 * the exact list sizes depend only on what that test saves.
 */
#include <gtest/gtest.h>

#include "bridge/served_app_test.hpp"
#include "images.hpp"
#include "photos/base64.hpp"

namespace kelvarinth::bridge {
namespace {

using Served = ServedApp;

// Checks registration only, by name. UnfreezeCandidate is not called in the other tests here, so
// this is its one check in them.
TEST(BindRecordsTest, EveryRecordsOperationIsServed) {
  Served s;
  for (const char* op : {"GetCandidate", "UpsertCandidate", "DeleteCandidate", "SetCandidateStatus", "FreezeCandidate",
                         "UnfreezeCandidate", "SearchCandidates", "ListFieldOptions", "HebrewFromDate",
                         "ListCandidatePhotos", "AddCandidatePhotoBase64", "DeleteCandidatePhoto", "FindDuplicates"}) {
    EXPECT_TRUE(s.table.Has(op)) << op;
  }
}

TEST(BindRecordsTest, ACardTravelsAsThePageSendsIt) {
  Served s;
  EXPECT_EQ(s.ok("SearchCandidates", json::array({json::object()})), json::array());
  EXPECT_EQ(s.ok("ListFieldOptions", json::array()), json::object());

  const json saved = s.ok("UpsertCandidate", json::parse(R"([{"firstName": "Dina", "lastName": "Cohen",
      "birthDate": "2000-01-01", "city": "Haifa", "references": [{"name": "Rav", "sortOrder": 4}]}])"));
  const auto id = saved["id"].get<std::int64_t>();
  // The Hebrew year is derived from the birth date: 1 January 2000 falls in the year that began in
  // September 1999, 5760.
  EXPECT_EQ(saved["birthHy"], 5760);
  EXPECT_EQ(saved["photos"], json::array());
  // Sent as 4 but returned as 0: the stored order follows the position in the list, not the number
  // sent.
  EXPECT_EQ(saved["references"][0]["sortOrder"], 0);
  EXPECT_FALSE(saved.contains("matchPartnerId"));

  const std::string png = testsupport::SolidPng(2, 2, 10, 20, 30);
  const json photo = s.ok("AddCandidatePhotoBase64", json::array({id, "p.png", photos::Base64Encode(png)}));
  EXPECT_EQ(s.ok("GetCandidate", json::array({id}))["photos"][0]["id"], photo["id"]);

  const json list = s.ok("SearchCandidates", json::array({json{{"query", "dina"}}}));
  ASSERT_EQ(list.size(), 1u);
  // Search rows are lighter than a full card: photos are null and references empty, although this
  // card has one of each.
  EXPECT_TRUE(list[0]["photos"].is_null());
  EXPECT_EQ(list[0]["references"], json::array());
  // The options come from values in saved cards, so the city appears only now; before the save the
  // object was empty.
  EXPECT_EQ(s.ok("ListFieldOptions", json::array()), (json{{"city", {"Haifa"}}}));
  EXPECT_EQ(s.ok("HebrewFromDate", json::array({"2000-01-01"})), "כ״ג בטֵבֵת ה'תש״ס");

  s.ok("FreezeCandidate", json::array({id}));
  EXPECT_EQ(s.ok("SearchCandidates", json::array({json{{"frozenOnly", true}}})).size(), 1u);
  // The photo goes first, while its card still exists; the card's deletion is then checked by the
  // failing lookup.
  s.ok("DeleteCandidatePhoto", json::array({photo["id"]}));
  s.ok("DeleteCandidate", json::array({id}));
  EXPECT_EQ(s.call("GetCandidate", json::array({id})),
            (json{{"ok", false}, {"error", "sql: no rows in result set"}}));
}

TEST(BindRecordsTest, ASearchAsksForAPageOrTheWholeList) {
  Served s;
  // Saved out of alphabetical order, so a correct page below cannot come from insertion order.
  for (const char* name : {"Eli", "Avi", "Dov", "Bina", "Chana"}) {
    s.ok("UpsertCandidate", json::array({json{{"firstName", name}, {"lastName", "Cohen"}}}));
  }
  const json whole = s.ok("SearchCandidates", json::array({json::object()}));
  ASSERT_TRUE(whole.is_array()) << "without a page the answer is as it always was";
  EXPECT_EQ(whole.size(), 5u);

  // Each page request also carries a query that matches all five cards by last name.
  auto page = [&](json p) { return s.ok("SearchCandidates", json::array({json{{"query", "cohen"}, {"page", p}}})); };
  // By name the order is Avi, Bina, Chana, Dov, Eli; skipping two and taking two gives Chana and
  // Dov. The total counts all five matches, not the page.
  const json second = page({{"limit", 2}, {"offset", 2}, {"sortBy", "name"}, {"withTotal", true}});
  ASSERT_EQ(second["rows"].size(), 2u);
  EXPECT_EQ(second["rows"][0]["firstName"], "Chana");
  EXPECT_EQ(second["rows"][1]["firstName"], "Dov");
  EXPECT_EQ(second["total"], 5);
  // Descending, Avi comes last, and skipping four of five leaves one row although the limit is 2.
  const json last = page({{"limit", 2}, {"offset", 4}, {"sortBy", "name"}, {"descending", true}});
  EXPECT_EQ(last["rows"].size(), 1u);
  EXPECT_EQ(last["rows"][0]["firstName"], "Avi");
  EXPECT_FALSE(last.contains("total")) << "counted only when asked";
  // An offset past the end is not an error; it gives an empty page.
  EXPECT_EQ(page({{"limit", 10}, {"offset", 50}})["rows"], json::array());

  // The limits 0 and 1001 sit just outside the allowed range. Messages that start with "argument
  // 1" concern the shape or range of the input; the unknown sort column is reported without that
  // prefix.
  struct Refused {
    json page;
    const char* error;
  } const refused[] = {
      {{{"limit", 0}}, "argument 1: page: limit must be 1 to 1000"},
      {{{"limit", 1001}}, "argument 1: page: limit must be 1 to 1000"},
      {{{"limit", 5}, {"offset", -1}}, "argument 1: page: offset must not be negative"},
      {{{"limit", 5}, {"sortBy", "notes"}}, "page: no column \"notes\" to sort by"},
      {"all", "argument 1: page: expected object"},
  };
  for (const auto& r : refused) {
    const json answer = s.call("SearchCandidates", json::array({json{{"page", r.page}}}));
    EXPECT_EQ(answer, (json{{"ok", false}, {"error", r.error}})) << r.page.dump();
  }
}

TEST(BindRecordsTest, PossibleDuplicatesOfTheCardInTheEditor) {
  Served s;
  const json saved = s.ok("UpsertCandidate", json::parse(R"([{"firstName": "Dina", "lastName": "Cohen",
      "phone": "+972 52 111 2233", "references": []}])"));
  // As the editor sends it: the card being typed, photos null.
  const json found = s.ok("FindDuplicates", json::parse(R"([{"id": 0, "firstName": " dina", "lastName": "COHEN",
      "phone": "052-1112233", "photos": null, "references": []}])"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["candidate"]["id"], saved["id"]);
  // The phones match although one has the country code 972 and the other a leading 0, and the
  // names match despite letter case and a leading space. The reasons are compared in order.
  EXPECT_EQ(found[0]["reasons"], json::parse(R"(["phone", "name"])"));
  // The saved card carries its own id here, unlike the typed card with id 0, and that id keeps it
  // out of the results.
  EXPECT_EQ(s.ok("FindDuplicates", json::array({saved})), json::array()) << "a card is not its own duplicate";
}

// Wrong types are refused with the field's name. The photo case names a card that does not exist,
// yet the undecodable image is reported first.
TEST(BindRecordsTest, BadInputIsRefusedAndNothingIsStored) {
  Served s;
  struct Case {
    const char* op;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"UpsertCandidate", R"([{"firstName": 7}])", "argument 1: firstName: expected string"},
      {"UpsertCandidate", R"([{"heightCm": "tall"}])", "argument 1: heightCm: expected integer"},
      {"UpsertCandidate", R"([{"references": "none"}])", "argument 1: references: expected array"},
      {"SearchCandidates", R"([{"ageMin": "20"}])", "argument 1: ageMin: expected integer"},
      {"DeleteCandidatePhoto", R"([12345])", "sql: no rows in result set"},
      {"AddCandidatePhotoBase64", R"([1, "a.png", "%%%"])", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    const json r = s.call(c.op, json::parse(c.args));
    EXPECT_EQ(r, (json{{"ok", false}, {"error", c.error}})) << c.op << " " << c.args;
  }
  // The refused saves must leave no partly filled card behind.
  EXPECT_EQ(s.ok("SearchCandidates", json::array({json::object()})), json::array());
}

}  // namespace
}  // namespace kelvarinth::bridge
