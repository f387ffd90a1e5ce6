/*
 * Drives the matching operations through the served table with JSON arguments, as a page would,
 * and checks the JSON that comes back. One test follows a single pair from suggestion to removal,
 * each step using ids or state left by earlier ones; the other checks the error texts for bad
 * arguments and unknown ids.
 */
#include <gtest/gtest.h>

#include "bridge/served_app_test.hpp"

namespace kelvarinth::bridge {
namespace {

// Adds a shortcut that saves a card with just a first name and a gender and returns its id.
struct Served : ServedApp {
  // Without birth dates both ages are 0, whatever day the test runs.
  std::int64_t card(const char* first, const char* gender) {
    return ok("UpsertCandidate", json::array({json{{"firstName", first}, {"gender", gender}}}))["id"].get<std::int64_t>();
  }
};

TEST(BindMatchingTest, AMatchTravelsAsThePageSendsIt) {
  Served s;
  EXPECT_EQ(s.ok("ListActivePairs", json::array()), json::array());
  const auto man = s.card("Avi", "male");
  const auto woman = s.card("Batya", "female");

  // Null age deltas must be accepted, and a limit of 0 must not produce an empty list.
  const json options = json::parse(R"({"ignoreHardLimits": false, "customAgeMinDelta": null,
      "customAgeMaxDelta": null, "customHeightMin": 0, "customHeightMax": 0, "includeRejected": true, "limit": 0})");
  const json list = s.ok("SuggestMatches", json::array({man, options}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["candidate"]["id"], woman);
  // Two cards with no shared past give an empty status, while the reject reason is left out of the
  // object altogether.
  EXPECT_EQ(list[0]["priorPairStatus"], "");
  EXPECT_FALSE(list[0].contains("rejectReason"));
  EXPECT_EQ(list[0]["ageGap"], 0);
  // Both operations must agree on the score. The explanation below accounts for its own: base 73
  // less penalty 7.0 is 66.
  EXPECT_EQ(s.ok("CompareCandidates", json::array({man, woman}))["score"], list[0]["score"]);
  // Two bare cards: base 73, ten empty key values.
  EXPECT_EQ(s.ok("ExplainScore", json::array({man, woman})),
            json::parse(R"({"score": 66, "base": 73, "ageGap": 0, "rules": [], "missing": 10, "penalty": 7.0,
                            "clamped": false})"));

  const json pair = s.ok("StartMeetings", json::array({man, woman, list[0]["score"]}));
  EXPECT_EQ(pair["status"], "in_meetings");
  const auto pairID = pair["id"].get<std::int64_t>();
  const json meeting = s.ok("UpsertMeeting", json::array({json{{"matchPairId", pairID}, {"title", "coffee"}}}));
  // No color was sent, so this one is a default filled in on saving.
  EXPECT_EQ(meeting["color"], "#3b82f6");
  EXPECT_EQ(s.ok("ListMeetings", json::array({pairID})), json::array({meeting}));
  EXPECT_EQ(s.ok("DeleteMeeting", json::array({meeting["id"]})), nullptr);
  EXPECT_EQ(s.ok("ListMeetings", json::array({pairID})), json::array());

  EXPECT_EQ(s.ok("MarkInterested", json::array({pairID})), nullptr);
  EXPECT_EQ(s.ok("GetPair", json::array({pairID}))["status"], "interested");
  EXPECT_EQ(s.ok("DropPair", json::array({pairID})), nullptr);
  // The reason is sent with spaces around it and must come back trimmed.
  const json rejected = s.ok("RejectPair", json::array({man, woman, " age ", ""}));
  EXPECT_EQ(rejected["reason"], "age");
  // An empty options object is enough, and the rejected card is still listed, now with its reason.
  EXPECT_EQ(s.ok("SuggestMatches", json::array({man, json::object()}))[0]["rejectReason"], "age");
  EXPECT_EQ(s.ok("UnrejectPair", json::array({man, woman})), nullptr);
  EXPECT_EQ(s.ok("CancelMatch", json::array({man, woman})), nullptr);
  EXPECT_EQ(s.call("DeletePair", json::array({pairID}))["error"], "sql: no rows in result set") << "the row is gone";
}

TEST(BindMatchingTest, BadArgumentsAnswerWithAMessage) {
  Served s;
  // Arguments are counted from 1, so the options are argument 2. Card 1 does not exist either, yet
  // the type error is what gets reported: conversion runs before the lookup.
  const json bad = s.call("SuggestMatches", json::parse(R"([1, {"customAgeMinDelta": "3"}])"));
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["error"], "argument 2: customAgeMinDelta: expected integer");
  EXPECT_EQ(s.call("UpsertMeeting", json::parse(R"([{"title": 5}])"))["error"], "argument 1: title: expected string");
  EXPECT_EQ(s.call("GetPair", json::array({99}))["error"], "sql: no rows in result set");
  EXPECT_EQ(s.call("ExplainScore", json::array({99, 98}))["error"], "sql: no rows in result set");
  // One id where two are needed must fail, not run with a made-up second id.
  EXPECT_EQ(s.call("CancelMatch", json::array({1}))["ok"], false);
}

}  // namespace
}  // namespace kelvarinth::bridge
