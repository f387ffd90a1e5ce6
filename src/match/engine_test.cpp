/*
 * Exercises suggestions, comparisons, the gender test and the JSON forms. The engine tests build
 * their cards through a fixture holding a real database and a fixed clock, so ages and age windows
 * give the same lists on each run. Expected lists are compared by first name: sorted first where
 * only membership matters, and in the engine's own order where ranking is under test. The gender
 * and JSON tests need no database.
 */
#include "match/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "match/scoring.hpp"
#include "store/store.hpp"
#include "temp_home.hpp"

namespace kelvarinth::match {
namespace {

using candidate::Candidate;
using namespace std::chrono;

// A real database in a private home, its clock fixed on 2025-06-01 so that ages never move.
struct Fixture {
  // The order of the members matters: the store opens inside the folder, and the repositories and
  // the engine refer to what is declared above them. Destruction runs in reverse, so the database
  // closes before its folder goes.
  testsupport::TempHome home;
  std::unique_ptr<store::Store> db = store::Store::Open(home.Root() / "k.db");
  system_clock::time_point now = sys_days{June / 1 / 2025} + hours(12);
  // The clock captures `this` and reads `now` at each call, so the fixture must stay where it was
  // built: a copy's clock would still read the first object.
  candidate::Repo cands{*db, [this] { return now; }};
  pairs::Repo pairs{*db, [this] { return now; }};
  Engine engine{cands, pairs};

  // Born on 1 March, so the Gregorian and the Hebrew birthday of the year have both passed.
  Candidate add(const std::string& first, const std::string& gender, int age, const std::string& status = "",
                std::int64_t height = 0) {
    Candidate c;
    c.FirstName = first;
    c.LastName = "Test";
    c.Gender = gender;
    // Age 25 gives 2000-03-01.
    c.BirthDate = std::to_string(2025 - age) + "-03-01";
    c.Status = status;
    c.HeightCM = height;
    c = cands.Upsert(c);
    // Checks the fixture itself: if the computed age differed from the one asked for, the window
    // tests would fail for a misleading reason.
    EXPECT_EQ(EffectiveAge(c), age) << first;
    return c;
  }
};

// Keeps the order of the list, so callers that test only membership sort the result first.
std::vector<std::string> names(const std::vector<Suggestion>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.Candidate.FirstName);
  return out;
}

TEST(Suggest, AgeWindows) {
  Fixture f;
  // The ages sit on both sides of each bound for a candidate of 25: 15 and 28 are the last a man
  // accepts, 14 and 29 the first he does not; for a woman these are 22 and 35 against 21 and 36.
  for (int age : {14, 15, 21, 22, 25, 28, 29, 35, 36}) {
    f.add("w" + std::to_string(age), "female", age);
    f.add("m" + std::to_string(age), "male", age);
  }
  // Frozen, so that the asking cards stay out of each other's pool.
  const std::int64_t man = f.add("man", "male", 25, "frozen").ID;
  const std::int64_t woman = f.add("woman", "female", 25, "frozen").ID;
  // A blank gender trims to nothing, so not even lifting the limits lets this card match.
  const std::int64_t nobody = f.add("nobody", " ", 25, "frozen").ID;
  struct Case {
    const char* name;
    std::int64_t self;
    SuggestOptions options;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"man of 25: 10 younger, 3 older", man, {}, {"w15", "w21", "w22", "w25", "w28"}},
      {"woman of 25: 3 younger, 10 older", woman, {}, {"m22", "m25", "m28", "m29", "m35"}},
      {"unknown gender matches nobody", nobody, {.IgnoreHardLimits = true}, {}},
      {"zero deltas keep the same age", man, {.CustomAgeMinDelta = 0, .CustomAgeMaxDelta = 0}, {"w25"}},
      {"one delta replaces one bound", man, {.CustomAgeMaxDelta = 4}, {"w15", "w21", "w22", "w25", "w28", "w29"}},
      {"ignoring the limits keeps everyone", man, {.IgnoreHardLimits = true},
       {"w14", "w15", "w21", "w22", "w25", "w28", "w29", "w35", "w36"}},
  };
  for (const auto& tc : cases) {
    auto got = names(f.engine.Suggest(tc.self, tc.options));
    // Scores and names decide the engine's order; only who is listed matters here.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, tc.listed) << tc.name;
  }
}

TEST(Suggest, IgnoringHardLimitsPenalisesOutsideTheWindow) {
  Fixture f;
  const Candidate self = f.add("self", "male", 25);
  // The window for a man of 25 runs from 15 to 28, so 14 and 29 miss it by one year and the other
  // two sit on its edges.
  for (int age : {14, 15, 28, 29}) f.add("p" + std::to_string(age), "female", age);
  const auto list = f.engine.Suggest(self.ID, {.IgnoreHardLimits = true});
  ASSERT_EQ(list.size(), 4u);
  for (const auto& s : list) {
    const int plain = ScorePair(self, s.Candidate);
    const bool outside = s.Candidate.FirstName == "p14" || s.Candidate.FirstName == "p29";
    // The floor at 0 mirrors the engine's, so the expectation holds even where the plain score is
    // below 12.
    EXPECT_EQ(s.Score, outside ? std::max(0, plain - 12) : plain) << s.Candidate.FirstName;
    EXPECT_EQ(s.AgeGap, EffectiveAge(s.Candidate) - 25);
  }
}

TEST(Suggest, HeightBoundsPassUnknownHeights) {
  Fixture f;
  const Candidate self = f.add("self", "male", 25);
  // All four are 24, well inside the age window, so height alone decides who stays.
  f.add("short", "female", 24, "", 165);
  f.add("unknown", "female", 24, "", 0);
  f.add("tall", "female", 24, "", 181);
  f.add("fits", "female", 24, "", 175);
  auto got = names(f.engine.Suggest(self.ID, {.CustomHeightMin = 170, .CustomHeightMax = 180}));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"fits", "unknown"}));
  // Ignoring the hard limits keeps every height, without a penalty.
  EXPECT_EQ(f.engine.Suggest(self.ID, {.IgnoreHardLimits = true, .CustomHeightMin = 170}).size(), 4u);
}

TEST(Suggest, HistoryLeadsTheList) {
  Fixture f;
  const Candidate self = f.add("self", "male", 25);
  f.add("fresh", "female", 24);
  // A gap of 15 years against an allowed 3: only the pair history can bring this card into the
  // list.
  const Candidate rejectedOld = f.add("rejected", "female", 40);   // outside the window
  const Candidate current = f.add("current", "female", 23, "in_meetings");  // not in the pool
  const Candidate deletedOld = f.add("deleted-old", "female", 40);  // outside the window
  const Candidate deletedNear = f.add("deleted-near", "female", 24);
  // Frozen keeps this card out of the pool, so it must arrive through the second pass over the
  // history.
  const Candidate droppedFrozen = f.add("dropped", "female", 22, "frozen");
  const Candidate man = f.add("other-man", "male", 25);

  // Saved with the partner first and the candidate second, unlike the pairs below: the history has
  // to be found from either side.
  f.pairs.Upsert(rejectedOld.ID, self.ID, "rejected", 0, "distance", "lives far");
  f.pairs.Upsert(self.ID, current.ID, "in_meetings", 80, "", "");
  f.pairs.Upsert(self.ID, deletedOld.ID, "deleted", 0, "", "");
  f.pairs.Upsert(self.ID, deletedNear.ID, "deleted", 0, "old", "note");
  f.pairs.Upsert(self.ID, droppedFrozen.ID, "dropped", 0, "why", "not shown");
  f.pairs.Upsert(self.ID, man.ID, "rejected", 0, "", "");  // same gender: never listed

  const auto list = f.engine.Suggest(self.ID, {});
  // The ranks are 0 for the pair in meetings... no wait
  ASSERT_EQ(names(list), (std::vector<std::string>{"current", "rejected", "dropped", "deleted-near", "fresh"}))
      << "fresh ones sort by score then name";
  // The status shown is that of the pair, not of the partner's card.
  EXPECT_EQ(list[0].PriorPairStatus, "in_meetings");
  EXPECT_EQ(list[1].PriorPairStatus, "rejected");
  EXPECT_EQ(list[1].RejectReason, "distance");
  EXPECT_EQ(list[1].RejectNotes, "lives far");
  EXPECT_EQ(list[2].PriorPairStatus, "dropped");
  EXPECT_EQ(list[2].RejectReason, "") << "reasons travel only with a rejection";
  EXPECT_EQ(list[3].PriorPairStatus, "") << "a soft-deleted pair is no history";
  EXPECT_EQ(list[3].RejectReason, "");
}

TEST(Suggest, TiesSortByNameAndLimitCuts) {
  Fixture f;
  // Not const, because its city is changed further down.
  Candidate self = f.add("self", "male", 25);
  // Identical cards but for the name: equal scores, so byte order of the full name decides.
  for (const char* name : {"Dina", "Ayala", "Chana", "Bracha"}) f.add(name, "female", 24);
  EXPECT_EQ(names(f.engine.Suggest(self.ID, {})), (std::vector<std::string>{"Ayala", "Bracha", "Chana", "Dina"}));
  EXPECT_EQ(names(f.engine.Suggest(self.ID, {.Limit = 3})), (std::vector<std::string>{"Ayala", "Bracha", "Chana"}));

  // A better score outranks the name.
  Candidate close = f.cands.Get(f.add("Zehava", "female", 24).ID);
  // A shared city lifts Zehava's score above the others, who have no city, so she moves from last
  // by name to first.
  close.City = self.City = "Haifa";
  f.cands.Upsert(close);
  f.cands.Upsert(self);
  EXPECT_EQ(names(f.engine.Suggest(self.ID, {.Limit = 2})), (std::vector<std::string>{"Zehava", "Ayala"}));
}

TEST(Suggest, LimitZeroMeansFifty) {
  Fixture f;
  const Candidate self = f.add("self", "male", 25);
  // One transaction: fifty-three saves one by one would spend seconds on disk syncs.
  f.db->Transaction([](SQLite::Database& db) {
    // Three more than the default limit, so that the cut at fifty shows. Born in 2001, they are
    // 24, one year younger than the candidate and inside the window.
    for (int i = 0; i < 53; ++i) {
      db.exec("INSERT INTO candidates (first_name, gender, birth_date, created_at, updated_at) VALUES ('w" +
              std::to_string(i) + "', 'female', '2001-03-01', 'x', 'x')");
    }
  });
  EXPECT_EQ(f.engine.Suggest(self.ID, {.Limit = 0}).size(), 50u);
  // Proves that all fifty-three qualify, so the fifty above come from the limit and not from a
  // refusal.
  EXPECT_EQ(f.engine.Suggest(self.ID, {.Limit = 60}).size(), 53u);
}

TEST(Engine, MissingCardsAreNotFound) {
  Fixture f;
  const Candidate self = f.add("self", "male", 25);
  // The database holds one card at this point, so an id 100 higher belongs to nobody.
  EXPECT_THROW(f.engine.Suggest(self.ID + 100, {}), NotFound);
  EXPECT_THROW(f.engine.Compare(self.ID, self.ID + 100), NotFound);
  const Candidate other = f.add("other", "female", 24);
  const CompareResult r = f.engine.Compare(self.ID, other.ID);
  EXPECT_EQ(r.A.ID, self.ID);
  EXPECT_EQ(r.B.ID, other.ID);
  // Compares with a direct call on the returned cards, so the test does not depend on the scoring
  // weights.
  EXPECT_EQ(r.Score, ScorePair(r.A, r.B));
}

TEST(OppositeGender, OnlyMaleAndFemale) {
  EXPECT_TRUE(oppositeGender(" Male ", "FEMALE"));
  EXPECT_TRUE(oppositeGender("female", "male"));
  EXPECT_FALSE(oppositeGender("male", "male"));
  EXPECT_FALSE(oppositeGender("", "female"));
  EXPECT_FALSE(oppositeGender("other", "male"));
  // Any white space around the word, a no-break space and letters of other scripts included.
  EXPECT_TRUE(oppositeGender("\tmale\r\n", "female"));
  // Neither space is ASCII, so both values miss the direct comparison and are recognised by the
  // folding.
  EXPECT_TRUE(oppositeGender("MALE\u00a0", "\u2003Female"));
  // An accented letter is not folded to its plain one.
  EXPECT_FALSE(oppositeGender("m\u00e1le", "female"));
  EXPECT_FALSE(oppositeGender("femalee", "male"));
}

TEST(MatchJson, OptionsAndSuggestions) {
  using nlohmann::json;
  // A null delta reads as absent, and 3.0 is accepted as an integer because it has no fraction;
  // 1.5 is refused below.
  const auto o = json::parse(R"({"customAgeMinDelta": null, "customAgeMaxDelta": 4, "limit": 3.0,
                                 "ignoreHardLimits": true})")
                     .get<SuggestOptions>();
  EXPECT_EQ(o, (SuggestOptions{.IgnoreHardLimits = true, .CustomAgeMaxDelta = 4, .Limit = 3}));
  // An absent delta is written as null rather than left out, so the options survive a round trip.
  EXPECT_EQ(json(o)["customAgeMinDelta"], nullptr);
  for (const char* bad : {R"({"limit": "3"})", R"({"customAgeMinDelta": 1.5})", R"({"ignoreHardLimits": 1})"}) {
    EXPECT_THROW(json::parse(bad).get<SuggestOptions>(), Error) << bad;
  }
  try {
    json::parse(R"({"customHeightMin": "tall"})").get<SuggestOptions>();
    ADD_FAILURE();
  } catch (const Error& e) {
    // The message names the offending key, not just the type that was expected.
    EXPECT_STREQ(e.what(), "customHeightMin: expected integer");
  }

  Suggestion s;
  s.Score = 70;
  s.AgeGap = -2;
  json j = s;
  EXPECT_FALSE(j.contains("rejectReason"));
  EXPECT_FALSE(j.contains("rejectNotes"));
  EXPECT_EQ(j["ageGap"], -2);
  // Unlike the two reject keys, this one is written even when empty.
  EXPECT_EQ(j["priorPairStatus"], "");
  s.RejectReason = "distance";
  s.RejectNotes = "far";
  // The earlier json is a snapshot, so the changed suggestion has to be converted again.
  j = s;
  EXPECT_EQ(j["rejectReason"], "distance");
  EXPECT_EQ(j["rejectNotes"], "far");
}

}  // namespace
}  // namespace kelvarinth::match
