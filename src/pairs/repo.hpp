#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pairs/pair.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"

namespace kelvarinth::pairs {

// The only code that reads and writes match_pairs. Errors: NotFound for a missing row,
// store::DbError for SQLite's failures (a lost race on the unique pair slot among them).
class Repo {
 public:
  explicit Repo(store::Store& db, store::Clock clock = store::SystemClock());

  // Creates the row of the two candidates or updates the one they have (in either order).
  // An empty status keeps the row's status; score, reason and notes are always replaced.
  Pair Upsert(std::int64_t a, std::int64_t b, std::string_view status, std::int64_t score,
              std::string_view reason, std::string_view notes);
  Pair Get(std::int64_t id);
  Pair GetByCandidates(std::int64_t a, std::int64_t b);
  void SetStatus(std::int64_t id, std::string_view status);
  void Delete(std::int64_t id);  // soft: status "deleted"; the row keeps the pair's slot
  void HardDelete(std::int64_t id);
  // "suggested", "in_meetings" and "interested" rows, newest change first.
  std::vector<Pair> ListActive();
  // Partners that a new match with the candidate must skip, with the pair's status.
  std::map<std::int64_t, std::string> BlockedPartnerIDs(std::int64_t candidateID, bool includeRejected);
  std::map<std::int64_t, PairInfo> PairInfoMap(std::int64_t candidateID);
  std::map<std::int64_t, std::string> PairStatusMap(std::int64_t candidateID);
  // Every candidate of an "in_meetings" or "interested" row, mapped to its partner.
  std::map<std::int64_t, ActivePartner> ActivePartnerMap();

 private:
  store::Store& db_;
  store::Clock clock_;
};

}  // namespace kelvarinth::pairs
