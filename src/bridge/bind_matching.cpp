/*
 * Registers the operations on suggestions, pairs and meetings, each a direct call into the app. A
 * pair is addressed in two ways: by the ids of its two candidates, or by its own id once it
 * exists. Handlers without a return statement answer with null.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindMatching(Table& t, app::App& a) {
  t.Add("SuggestMatches",
        [&a](std::int64_t id, match::SuggestOptions options) { return a.SuggestMatches(id, options); });
  t.Add("CompareCandidates", [&a](std::int64_t x, std::int64_t y) { return a.CompareCandidates(x, y); });
  t.Add("ExplainScore", [&a](std::int64_t x, std::int64_t y) { return a.ExplainScore(x, y); });

  // The score is the caller's value, handed on as received; nothing here computes it again or
  // compares it with CompareCandidates.
  t.Add("StartMeetings",
        [&a](std::int64_t x, std::int64_t y, std::int64_t score) { return a.StartMeetings(x, y, score); });
  t.Add("RejectPair", [&a](std::int64_t x, std::int64_t y, std::string reason, std::string notes) {
    return a.RejectPair(x, y, reason, notes);
  });
  t.Add("UnrejectPair", [&a](std::int64_t x, std::int64_t y) { a.UnrejectPair(x, y); });
  t.Add("CancelMatch", [&a](std::int64_t x, std::int64_t y) { a.CancelMatch(x, y); });
  t.Add("MarkInterested", [&a](std::int64_t pairID) { a.MarkInterested(pairID); });
  t.Add("DropPair", [&a](std::int64_t pairID) { a.DropPair(pairID); });
  t.Add("DeletePair", [&a](std::int64_t pairID) { a.DeletePair(pairID); });
  t.Add("ListActivePairs", [&a] { return a.ListActivePairs(); });
  t.Add("GetPair", [&a](std::int64_t pairID) { return a.GetPair(pairID); });

  t.Add("ListMeetings", [&a](std::int64_t pairID) { return a.ListMeetings(pairID); });
  // The meeting was built from the caller's JSON for this call alone, so it can be moved.
  t.Add("UpsertMeeting", [&a](meetings::Meeting m) { return a.UpsertMeeting(std::move(m)); });
  t.Add("DeleteMeeting", [&a](std::int64_t meetingID) { a.DeleteMeeting(meetingID); });
}

}  // namespace kelvarinth::bridge
