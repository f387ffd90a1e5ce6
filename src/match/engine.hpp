#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "candidate/candidate.hpp"
#include "candidate/repo.hpp"
#include "match/scoring.hpp"
#include "pairs/repo.hpp"

namespace kelvarinth::match {

// What the page asks of a suggestion list. The deltas are optional: absent keeps the
// default window of the candidate's gender.
struct SuggestOptions {
  bool IgnoreHardLimits = false;  // keep partners outside the window, 12 points less
  std::optional<std::int64_t> CustomAgeMinDelta;  // years younger a partner may be
  std::optional<std::int64_t> CustomAgeMaxDelta;  // years older a partner may be
  std::int64_t CustomHeightMin = 0;               // 0 = no bound
  std::int64_t CustomHeightMax = 0;               // 0 = no bound
  bool IncludeRejected = false;  // carried for the page; rejected partners are listed anyway
  std::int64_t Limit = 0;        // 0 or less means 50

  bool operator==(const SuggestOptions&) const = default;
};

struct Suggestion {
  candidate::Candidate Candidate;
  int Score = 0;
  std::string PriorPairStatus;  // empty without an earlier pair
  std::string RejectReason;     // only for a rejected pair
  std::string RejectNotes;
  std::int64_t AgeGap = 0;  // partner's effective age minus the candidate's
};

struct CompareResult {
  candidate::Candidate A;
  candidate::Candidate B;
  int Score = 0;
};

// One value "male" and the other "female", after trimming and lower-casing.
bool oppositeGender(std::string_view x, std::string_view y);

// Suggestions and comparisons over the live database (the pool of active cards is kept by the
// card repository while the file does not change).
class Engine {
 public:
  Engine(candidate::Repo& candidates, pairs::Repo& pairs) : Candidates(candidates), Pairs(pairs) {}

  // Free partners of the opposite gender within the age window, plus every partner the
  // candidate has a pair history with, best first: current and past matches lead.
  std::vector<Suggestion> Suggest(std::int64_t candidateID, const SuggestOptions& options);
  // For each card, the score of the best partner Suggest would offer it among those it has no
  // pair history with; a card without any such partner is left out. The pool is read once
  // for all the cards.
  std::map<std::int64_t, int> BestFreshScores(const std::vector<std::int64_t>& candidateIDs);
  CompareResult Compare(std::int64_t a, std::int64_t b);
  // The score of Compare, step by step.
  ScoreExplanation Explain(std::int64_t a, std::int64_t b);

  candidate::Repo& Candidates;
  pairs::Repo& Pairs;
};

// Keys "ignoreHardLimits", "customAgeMinDelta" (null = absent), "customAgeMaxDelta",
// "customHeightMin", "customHeightMax", "includeRejected", "limit".
void to_json(nlohmann::json& j, const SuggestOptions& o);
void from_json(const nlohmann::json& j, SuggestOptions& o);
// Keys "candidate", "score", "priorPairStatus", "rejectReason" and "rejectNotes" (left out
// when empty), "ageGap".
void to_json(nlohmann::json& j, const Suggestion& s);
// Keys "a", "b", "score".
void to_json(nlohmann::json& j, const CompareResult& r);

}  // namespace kelvarinth::match
