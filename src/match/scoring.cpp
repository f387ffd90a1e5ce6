/*
 * Scores how well two cards fit, from 0 to 100. One template starts from a base set by the age
 * gap, adds the points of thirteen rules, takes off a penalty for empty key fields, then clamps
 * and rounds. The plain score runs it with a callback that does nothing, the explanation with one
 * that records the rules that moved the score. Full candidates and match cards share the template
 * because it reads the same field names from either.
 */
#include "match/scoring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "match/text_fold.hpp"

namespace kelvarinth::match {
namespace {

using candidate::Candidate;
using candidate::MatchCard;

double baseForAgeGap(std::int64_t gap) {
  // Limits are inclusive and tested from the smallest up, so the order matters: a gap of 5 gives
  // 67, a gap of 6 gives 61.
  if (gap <= 2) return 73;
  if (gap <= 5) return 67;
  if (gap <= 8) return 61;
  if (gap <= 12) return 57;
  return 47;
}

// The same field compared loosely: a match earns, two different stated values cost.
double overlapPoints(const std::string& x, const std::string& y, double match, double clash) {
  if (overlapFold(x, y)) return match;
  if (!x.empty() && !y.empty()) return -clash;
  return 0;
}

double exactPoints(const std::string& x, const std::string& y, double points) {
  // Two empty values compare equal, hence the check that x holds something. Unlike in
  // overlapPoints, a mismatch costs nothing.
  return !x.empty() && eqFold(x, y) ? points : 0;
}

double heightPoints(std::int64_t x, std::int64_t y) {
  // A height of 0 or less counts as unknown and neither earns nor costs.
  if (x <= 0 || y <= 0) return 0;
  const std::int64_t diff = std::llabs(x - y);
  if (diff <= 10) return 4;
  // Differences of 11 to 25 are neutral: 170 against 195 gives 0, 170 against 196 costs 3.
  if (diff > 25) return -3;
  return 0;
}

// A bound of 0 is no bound; a side without any bound has no opinion.
template <class Card>
double ageWishPoints(const Card& wisher, std::int64_t partnerAge) {
  const bool hasMin = wisher.WantAgeMin > 0, hasMax = wisher.WantAgeMax > 0;
  if (!hasMin && !hasMax) return 0;
  // Both bounds are inclusive: with a wish of 20 to 25, a partner of 25 earns 5 and one of 26
  // costs 6.
  const bool outside = (hasMin && partnerAge < wisher.WantAgeMin) || (hasMax && partnerAge > wisher.WantAgeMax);
  return outside ? -6 : 5;
}

double wishPoints(const std::string& wish, const std::string& partnerValue, double points) {
  return !wish.empty() && overlapFold(partnerValue, wish) ? points : 0;
}

// Thin cards rank lower: every empty key field costs a little. Style is not counted.
template <class Card>
int missingKeyFields(const Card& c) {
  int n = 0;
  for (const std::string* field : {&c.Community, &c.Kehillah, &c.City, &c.Religiosity, &c.Education}) {
    // Trimming makes a field that holds only white space count as empty.
    if (trimSpace(*field).empty()) ++n;
  }
  return n;
}

// The one scoring. `step` hears every rule with its points (zero included) so that the plain
// score pays nothing for the explanation and the explanation cannot drift from the score.
template <class Card, class Step>
int scoreSteps(const Card& a, const Card& b, ScoreExplanation* e, Step&& step) {
  const std::int64_t ageA = EffectiveAge(a), ageB = EffectiveAge(b);
  const std::int64_t gap = std::llabs(ageA - ageB);
  const double base = baseForAgeGap(gap);
  double score = base;
  const auto add = [&](const char* rule, double points) {
    score += points;
    step(rule, points);
  };
  add("community", overlapPoints(a.Community, b.Community, 12, 4));
  add("kehillah", overlapPoints(a.Kehillah, b.Kehillah, 6, 2));
  add("city", exactPoints(a.City, b.City, 6));
  add("religiosity", exactPoints(a.Religiosity, b.Religiosity, 8));
  add("style", exactPoints(a.Style, b.Style, 6));
  add("education", exactPoints(a.Education, b.Education, 4));
  add("height", heightPoints(a.HeightCM, b.HeightCM));
  add("a_age_wish", ageWishPoints(a, ageB));
  add("b_age_wish", ageWishPoints(b, ageA));
  add("a_want_community", wishPoints(a.WantCommunity, b.Community, 5));
  add("b_want_community", wishPoints(b.WantCommunity, a.Community, 5));
  add("a_want_kehillah", wishPoints(a.WantKehillah, b.Kehillah, 3));
  add("b_want_kehillah", wishPoints(b.WantKehillah, a.Kehillah, 3));
  const int missing = missingKeyFields(a) + missingKeyFields(b);
  const double penalty = static_cast<double>(missing) * 0.7;
  // The penalty bypasses add, so it never shows up as a rule, and its fraction stays out of the
  // callback's whole-number points.
  score -= penalty;
  const double clamped = std::clamp(score, 0.0, 100.0);
  // Halves round away from zero: a base of 73 with five empty fields is 73 - 3.5 = 69.5, which
  // becomes 70.
  const int result = static_cast<int>(std::round(clamped));
  if (e) {
    e->AgeA = ageA;
    e->AgeB = ageB;
    e->AgeGap = gap;
    e->Base = static_cast<int>(base);
    e->Missing = missing;
    e->Penalty = penalty;
    // Compares the values before rounding, so 69.5 becoming 70 does not count as clamped.
    e->Clamped = clamped != score;
    e->Score = result;
  }
  return result;
}

}  // namespace

// A Hebrew age of 0 means it is not known.
std::int64_t EffectiveAge(const Candidate& c) { return c.HebrewAge != 0 ? c.HebrewAge : c.Age; }

std::int64_t EffectiveAge(const MatchCard& c) { return c.HebrewAge != 0 ? c.HebrewAge : c.Age; }

int ScorePair(const Candidate& a, const Candidate& b) {
  return scoreSteps(a, b, nullptr, [](const char*, double) {});
}

int ScorePair(const MatchCard& a, const MatchCard& b) {
  return scoreSteps(a, b, nullptr, [](const char*, double) {});
}

ScoreExplanation ExplainPair(const Candidate& a, const Candidate& b) {
  ScoreExplanation e;
  // The callback fills Rules while the rules run; scoreSteps writes the other fields at its end,
  // so e is complete only after the call.
  scoreSteps(a, b, &e, [&e](const char* rule, double points) {
    // Every rule's points are whole numbers.
    if (points != 0) e.Rules.push_back({rule, static_cast<int>(points)});
  });
  return e;
}

void to_json(nlohmann::json& j, const ScoreExplanation& e) {
  nlohmann::json rules = nlohmann::json::array();
  for (const ScoreRule& r : e.Rules) rules.push_back({{"rule", r.Rule}, {"points", r.Points}});
  j = nlohmann::json{{"score", e.Score},
                     {"base", e.Base},
                     {"ageGap", e.AgeGap},
                     {"rules", std::move(rules)},
                     {"missing", e.Missing},
                     // 3 × 0.7 is 2.0999999999999996 in binary; the page shows tenths.
                     {"penalty", std::round(e.Penalty * 10) / 10},
                     {"clamped", e.Clamped}};
}

}  // namespace kelvarinth::match
