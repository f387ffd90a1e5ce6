#pragma once
#include <cstdint>
#include <vector>

#include "meetings/meeting.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::meetings {

// The table meetings. Removing a pair for good removes its meetings by the cascade; a
// soft-deleted pair keeps them. Errors: store::DbError for SQLite's failures.
class Repo {
 public:
  explicit Repo(store::Store& db, store::Clock clock = store::SystemClock());

  // ID 0 inserts; any other ID updates title, body, times, colour and status of that row
  // (never its pair) and is no error when the row does not exist. An empty colour or status
  // takes the default.
  Meeting Upsert(Meeting m);
  // Earliest start first, by the text of the start time.
  std::vector<Meeting> ListByPair(std::int64_t pairID);
  void Delete(std::int64_t id);

 private:
  store::Store& db_;
  store::Clock clock_;
};

}  // namespace kelvarinth::meetings
