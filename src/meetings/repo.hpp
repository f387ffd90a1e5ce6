#pragma once
#include <cstdint>
#include <vector>

#include "meetings/meeting.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::meetings {

// Refusals of a save that names a meeting or a pair that is gone, or that was made from an
// older version of the meeting and cannot be merged.
inline constexpr const char* kMeetingGone = "this meeting was deleted elsewhere";
inline constexpr const char* kPairGone = "this match no longer exists";
inline constexpr const char* kMeetingChanged = "this meeting was changed elsewhere since you opened it";

// The table meetings. Removing a pair for good removes its meetings by the cascade; a
// soft-deleted pair keeps them. Errors: store::DbError for SQLite's failures.
class Repo {
 public:
  explicit Repo(store::Store& db, store::Clock clock = store::SystemClock());

  // ID 0 inserts into an existing pair (kPairGone otherwise); any other ID updates title,
  // body, times, colour and status of that row, never its pair (kMeetingGone when the row does
  // not exist). A record whose Version is older than the stored one is merged through its
  // Base or refused (revision::Conflict), as a card is. An empty colour or status takes the
  // default. Returns the row as stored.
  Meeting Upsert(Meeting m);
  // Earliest start first, by the text of the start time.
  std::vector<Meeting> ListByPair(std::int64_t pairID);
  void Delete(std::int64_t id);

 private:
  store::Store& db_;
  store::Clock clock_;
};

}  // namespace kelvarinth::meetings
