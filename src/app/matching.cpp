/*
 * Passes match requests to the engine through engine(), which throws while there is none.
 */
#include "app/app.hpp"

namespace kelvarinth::app {

match::Engine& App::engine() {
  if (!match_) throw Error("database not available");
  return *match_;
}

std::vector<match::Suggestion> App::SuggestMatches(std::int64_t candidateID, const match::SuggestOptions& options) {
  return engine().Suggest(candidateID, options);
}

match::CompareResult App::CompareCandidates(std::int64_t a, std::int64_t b) {
  match::CompareResult r = engine().Compare(a, b);
  // Photos that cannot be read leave an empty list, so they do not fail the comparison.
  attachPhotos(r.A);
  attachPhotos(r.B);
  return r;
}

match::ScoreExplanation App::ExplainScore(std::int64_t a, std::int64_t b) { return engine().Explain(a, b); }

}  // namespace kelvarinth::app
