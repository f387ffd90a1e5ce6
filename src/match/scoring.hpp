#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "candidate/candidate.hpp"

namespace kelvarinth::match {

// Hebrew age when known, else the Gregorian one.
std::int64_t EffectiveAge(const candidate::Candidate& c);
std::int64_t EffectiveAge(const candidate::MatchCard& c);

// Compatibility of two cards from 0 to 100. Pure: no I/O, no state, never throws. Apart from
// texts that hold only white space, the order of the two cards does not matter. A card's
// MatchFieldsOf scores as the card.
int ScorePair(const candidate::Candidate& a, const candidate::Candidate& b);
int ScorePair(const candidate::MatchCard& a, const candidate::MatchCard& b);

// One rule that gave or took points. Keys: "community", "kehillah", "city", "religiosity",
// "style", "education", "height", "a_age_wish", "b_age_wish", "a_want_community",
// "b_want_community", "a_want_kehillah", "b_want_kehillah".
struct ScoreRule {
  std::string Rule;
  int Points = 0;

  bool operator==(const ScoreRule&) const = default;
};

// Every step of one scoring, as ScorePair took it.
struct ScoreExplanation {
  std::int64_t AgeA = 0, AgeB = 0;  // effective ages
  std::int64_t AgeGap = 0;          // |AgeA - AgeB|
  int Base = 0;
  std::vector<ScoreRule> Rules;  // only the rules that moved the score, in scoring order
  int Missing = 0;               // empty key values of both cards
  double Penalty = 0;            // Missing × 0.7
  bool Clamped = false;          // the raw sum lay outside 0..100
  int Score = 0;                 // equals ScorePair of the same cards
};

// Computed by the same steps as ScorePair, so the two never disagree.
ScoreExplanation ExplainPair(const candidate::Candidate& a, const candidate::Candidate& b);

// Keys "score", "base", "ageGap", "rules" ([{"rule", "points"}]), "missing", "penalty" (to one
// decimal), "clamped".
void to_json(nlohmann::json& j, const ScoreExplanation& e);

}  // namespace kelvarinth::match
