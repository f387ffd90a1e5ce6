/*
 * Checks the pair scoring, its explanation and the text comparisons beneath them. A table of cases
 * edits two default cards and names the expected score; each case is then scored in both orders,
 * as full candidates and as match cards, and its explanation is added up again to see that it
 * yields the same score. Separate tests pin the exact rule list and JSON of one explanation, and
 * the differences between the three text comparisons.
 */
#include "match/scoring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "match/text_fold.hpp"

namespace kelvarinth::match {
namespace {

using candidate::Candidate;

struct ScoreCase {
  const char* name;
  // Receives two default cards and edits them in place.
  std::function<void(Candidate&, Candidate&)> setup;
  // The score expected whichever card comes first.
  int want;
};

// The result is a whole new card, so a setup that assigns it must do so before it sets other
// fields, or they are lost.
Candidate aged(std::int64_t age) {
  Candidate c;
  c.Age = age;
  return c;
}

// Sets exactly the five fields that the missing-field penalty counts. With one card filled and the
// other bare, five remain empty and the score is 73 - 3.5 = 69.5, rounded to 70.
void fillKeys(Candidate& c, const char* community, const char* kehillah, const char* city, const char* religiosity,
              const char* education) {
  c.Community = community;
  c.Kehillah = kehillah;
  c.City = city;
  c.Religiosity = religiosity;
  c.Education = education;
}

// Two bare cards start at 73 and lose 10 × 0.7 for their empty key fields: 66.
const ScoreCase kCases[] = {
    {"bare cards", [](Candidate&, Candidate&) {}, 66},
    {"worked example",
     [](Candidate& a, Candidate& b) {
       // The gap of 2 gives 73; community adds 12, city 6 and religiosity 8, which makes 99. The
       // differing styles and the 15 between the heights change nothing. Both cards lack a
       // Kehillah and an education, so 4 × 0.7 = 2.8 comes off, and 96.2 rounds to 96.
       a = aged(25);
       b = aged(23);
       a.Community = "Sephardi";
       b.Community = "sephardi";
       a.City = b.City = "Haifa";
       a.Religiosity = b.Religiosity = "dati";
       a.Style = "modern";
       b.Style = "classic";
       a.HeightCM = 180;
       b.HeightCM = 165;
     },
     96},
    {"gap 2 keeps 73", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(28); }, 66},
    {"gap 3 gives 67", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(27); }, 60},
    {"gap 5 gives 67", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(35); }, 60},
    {"gap 6 gives 61", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(24); }, 54},
    {"gap 8 gives 61", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(38); }, 54},
    {"gap 9 gives 57", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(21); }, 50},
    {"gap 12 gives 57", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(42); }, 50},
    {"gap 13 gives 47", [](Candidate& a, Candidate& b) { a = aged(30), b = aged(17); }, 40},
    {"no birth date against 30", [](Candidate&, Candidate& b) { b = aged(30); }, 40},
    {"hebrew age wins over gregorian",
     [](Candidate& a, Candidate& b) {
       // Age alone would give a gap of 5 and a score of 67 - 7 = 60. With the Hebrew age the gap
       // is 0 and the score 73 - 7 = 66.
       a = aged(25);
       a.HebrewAge = 30;
       b = aged(30);
     },
     66},
    {"community token overlap", [](Candidate& a, Candidate& b) { a.Community = "Sephardi", b.Community = "sephardi/Yemenite"; }, 79},
    {"community list overlap", [](Candidate& a, Candidate& b) { a.Community = "a, b", b.Community = "c/b"; }, 79},
    {"community arabic comma", [](Candidate& a, Candidate& b) { a.Community = "x\xD8\x8Cy", b.Community = "z/Y"; }, 79},
    {"community clash", [](Candidate& a, Candidate& b) { a.Community = "Ashkenazi", b.Community = "Sephardi"; }, 63},
    {"community against empty", [](Candidate& a, Candidate&) { a.Community = "Ashkenazi"; }, 67},
    {"congregation overlap", [](Candidate& a, Candidate& b) { a.Kehillah = "Chabad", b.Kehillah = " CHABAD "; }, 73},
    {"congregation clash", [](Candidate& a, Candidate& b) { a.Kehillah = "Chabad", b.Kehillah = "Breslov"; }, 65},
    {"same town, folded", [](Candidate& a, Candidate& b) { a.City = "Bnei Brak", b.City = "bnei brak "; }, 73},
    {"different towns", [](Candidate& a, Candidate& b) { a.City = "Haifa", b.City = "Safed"; }, 67},
    {"heights within 10", [](Candidate& a, Candidate& b) { a.HeightCM = 170, b.HeightCM = 180; }, 70},
    {"heights 25 apart", [](Candidate& a, Candidate& b) { a.HeightCM = 170, b.HeightCM = 195; }, 66},
    {"heights over 25 apart", [](Candidate& a, Candidate& b) { a.HeightCM = 170, b.HeightCM = 196; }, 63},
    {"one height unknown", [](Candidate& a, Candidate&) { a.HeightCM = 170; }, 66},
    {"a's range misses b",
     [](Candidate& a, Candidate& b) {
       // One year past the maximum: 73 - 6 - 7 = 60.
       a = aged(26), b = aged(26);
       a.WantAgeMin = 20, a.WantAgeMax = 25;
     },
     60},
    {"a's range holds b",
     [](Candidate& a, Candidate& b) {
       // An age equal to the maximum is still inside: 73 + 5 - 7 = 71.
       a = aged(25), b = aged(25);
       a.WantAgeMin = 20, a.WantAgeMax = 25;
     },
     71},
    {"a's maximum alone",
     [](Candidate& a, Candidate& b) {
       // The unset minimum stays 0 and is ignored, so the wish is met by the maximum alone.
       a = aged(19), b = aged(19);
       a.WantAgeMax = 25;
     },
     71},
    {"b's minimum misses a",
     [](Candidate& a, Candidate& b) {
       // The wish sits on the second card here, which exercises the b_age_wish rule: 73 - 6 - 7 =
       // 60.
       a = aged(25), b = aged(25);
       b.WantAgeMin = 30;
     },
     60},
    {"both wishes met",
     [](Candidate& a, Candidate& b) {
       // Each side has one bound and both are met: 73 + 5 + 5 - 7 = 76.
       a = aged(25), b = aged(24);
       a.WantAgeMin = 20;
       b.WantAgeMax = 30;
     },
     76},
    {"a's wished community", [](Candidate& a, Candidate& b) { a.WantCommunity = "Yemenite, Sephardi", b.Community = "sephardi"; }, 72},
    {"b's wished congregation", [](Candidate& a, Candidate& b) { b.WantKehillah = "Chabad", a.Kehillah = "chabad"; }, 70},
    {"five missing values round half away from zero",
     [](Candidate& a, Candidate&) { fillKeys(a, "Sephardi", "Chabad", "Haifa", "dati", "BA"); },
     70},
    {"everything aligned clamps at 100",
     [](Candidate& a, Candidate& b) {
       // Every rule gives its full points and no key field is empty. The sum is 73 + 72 = 145, far
       // enough above 100 to show the clamp at work.
       a = aged(25), b = aged(25);
       fillKeys(a, "Sephardi", "Chabad", "Haifa", "dati", "BA");
       fillKeys(b, "Sephardi", "Chabad", "Haifa", "dati", "BA");
       a.Style = b.Style = "modern";
       a.HeightCM = 170, b.HeightCM = 172;
       a.WantAgeMin = b.WantAgeMin = 20;
       a.WantCommunity = b.WantCommunity = "Sephardi";
       a.WantKehillah = b.WantKehillah = "Chabad";
     },
     100},
};

TEST(ScorePair, TableOfCases) {
  for (const auto& tc : kCases) {
    // Fresh cards for each case, so no setup sees what an earlier one wrote.
    Candidate a, b;
    tc.setup(a, b);
    EXPECT_EQ(ScorePair(a, b), tc.want) << tc.name;
    // Swapping the cards exchanges the a_ and b_ rules but must leave the total alone.
    EXPECT_EQ(ScorePair(b, a), tc.want) << tc.name << " (cards swapped)";
    // The suggestion pool scores the fields it reads of each card: the same score.
    EXPECT_EQ(ScorePair(candidate::MatchFieldsOf(a), candidate::MatchFieldsOf(b)), tc.want) << tc.name << " (pool)";
    // Explains the pair in both orders; the pairs hold pointers, so the cards are not copied.
    for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      const ScoreExplanation e = ExplainPair(*x, *y);
      EXPECT_EQ(e.Score, tc.want) << tc.name;
      // Rebuilds the raw sum from the explanation alone. A rule that changed the score without
      // being recorded would make the checks below fail.
      double sum = e.Base - e.Penalty;
      for (const ScoreRule& r : e.Rules) {
        EXPECT_NE(r.Points, 0) << tc.name << " lists a rule that moved nothing: " << r.Rule;
        sum += r.Points;
      }
      // The limits themselves do not count as clamped: a raw sum of exactly 100 must leave the
      // flag false.
      EXPECT_EQ(e.Clamped, sum < 0 || sum > 100) << tc.name;
      EXPECT_EQ(static_cast<int>(std::round(std::clamp(sum, 0.0, 100.0))), e.Score) << tc.name;
    }
  }
}

TEST(ExplainPair, RecordsEveryStepInScoringOrder) {
  // The steps are 73 - 4 + 6 - 3 - 6 + 3 = 69, less 5 × 0.7 = 3.5, which gives 65.5 and rounds to
  // 66.
  Candidate a = aged(25), b = aged(23);
  a.Community = "Ashkenazi", b.Community = "Sephardi";
  a.City = b.City = "Haifa";
  a.HeightCM = 170, b.HeightCM = 200;
  // The partner is 23, one year too old for this wish, so it costs 6.
  a.WantAgeMax = 22;
  // Only the first card states a Kehillah, so the kehillah rule gives 0 and is absent from the
  // list, while the second card's wish for it is met.
  b.WantKehillah = "Chabad", a.Kehillah = "chabad";
  const ScoreExplanation e = ExplainPair(a, b);
  EXPECT_EQ(e.AgeGap, 2);
  EXPECT_EQ(e.Base, 73);
  const std::vector<ScoreRule> want = {
      {"community", -4}, {"city", 6}, {"height", -3}, {"a_age_wish", -6}, {"b_want_kehillah", 3}};
  // Compares the order as well as the content, so moving a rule in the scoring breaks this test.
  EXPECT_EQ(e.Rules, want);
  EXPECT_EQ(e.Missing, 5);  // b's congregation, both religiosities and both educations
  // An nlohmann object sorts its keys by default, so they come out alphabetically, while the rules
  // array keeps the scoring order.
  EXPECT_EQ(nlohmann::json(e).dump(),
            R"({"ageGap":2,"base":73,"clamped":false,"missing":5,"penalty":3.5,"rules":[{"points":-4,"rule":"community"},)"
            R"({"points":6,"rule":"city"},{"points":-3,"rule":"height"},{"points":-6,"rule":"a_age_wish"},)"
            R"({"points":3,"rule":"b_want_kehillah"}],"score":66})");
}

TEST(TextFold, Comparisons) {
  struct Case {
    const char* x;
    const char* y;
    // Expected results of eqFold, containsFold and overlapFold, in that order.
    bool eq, contains, overlap;
  };
  // The columns differ on purpose. Final sigma is already lower case, so lowering keeps the two
  // sigmas apart while case folding joins them. An empty text is contained in every text yet
  // overlaps none. "a, b" and "c/b" do not contain one another and meet only through the token
  // "b".
  const Case cases[] = {
      {"Sephardi", "sephardi", true, true, true},
      {"\xC2\xA0\xC3\x89" "cole ", "\xC3\xA9" "COLE", true, true, true},  // NBSP trimmed, É folds to é
      {"\xCE\xA3", "\xCF\x82", true, false, true},                      // capital sigma and final sigma fold together
      {"sephardi / Yemenite", "Yemenite", false, true, true},
      {"a, b", "c/b", false, false, true},
      {"Ashkenazi", "Sephardi", false, false, false},
      {"Ashkenazi", "", false, true, false},  // an empty text overlaps nothing
      {"  ", "", true, true, false},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", true, true, true},  // broken bytes read as U+FFFD, no throw
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eqFold(c.x, c.y), c.eq) << c.x << " | " << c.y;
    EXPECT_EQ(containsFold(c.x, c.y), c.contains) << c.x << " | " << c.y;
    EXPECT_EQ(overlapFold(c.x, c.y), c.overlap) << c.x << " | " << c.y;
  }
}

}  // namespace
}  // namespace kelvarinth::match
