/*
 * Turns a pair into a JSON object, replacing what the target held. nlohmann::json finds the
 * function by argument-dependent lookup, so it must stay in the namespace of Pair.
 */
#include "pairs/pair.hpp"

#include <nlohmann/json.hpp>

namespace kelvarinth::pairs {

void to_json(nlohmann::json& j, const Pair& p) {
  j = nlohmann::json{{"id", p.ID},         {"candidateAId", p.CandidateAID}, {"candidateBId", p.CandidateBID},
                     {"lowId", p.LowID},   {"highId", p.HighID},             {"status", p.Status},
                     {"score", p.Score},   {"reason", p.Reason},             {"notes", p.Notes},
                     {"createdAt", p.CreatedAt}, {"updatedAt", p.UpdatedAt}};
}

}  // namespace kelvarinth::pairs
