#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.hpp"

namespace kelvarinth::outbox {

// The kinds of message that wait in the outbox.
inline constexpr const char* kProfile = "profile";  // a card's profile
inline constexpr const char* kStatus = "status";    // a card taken or free again

struct Item {
  std::int64_t id = 0;
  std::string kind;
  std::string publicId;
  nlohmann::json body;
  std::int64_t attempts = 0;
};

// An item the service refused for good, with the card's name when the card is still here.
struct Ended {
  std::string kind;
  std::string publicId;
  std::string name;
  std::string error;
  std::string endedAt;
};

// Writes a message into the outbox on the caller's connection, so that it commits with the
// local change it reports. A profile replaces any profile of the same card still waiting:
// the service only needs the newest.
void Add(SQLite::Database& db, const std::string& kind, const std::string& publicId, const nlohmann::json& body,
         const std::string& now);

// The outbox table of one store, read and emptied in the order the items were written.
class Queue {
 public:
  explicit Queue(store::Store& store) : store_(store) {}

  std::optional<Item> Front();
  void Delivered(std::int64_t id);
  // A failure that may pass: the item stays first, with its count of attempts.
  void Attempted(std::int64_t id, const std::string& error);
  // A refusal that will not pass: the item leaves the outbox and is listed as ended.
  void End(std::int64_t id, const std::string& error, const std::string& now);

  std::int64_t Waiting();
  bool WaitingFor(const std::vector<std::string>& publicIds);
  std::vector<Ended> RecentlyEnded(std::size_t limit);

 private:
  store::Store& store_;
};

}  // namespace kelvarinth::outbox
