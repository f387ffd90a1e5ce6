#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvarinth::pairs {

// Pair statuses.
inline constexpr const char* StatusSuggested = "suggested";
inline constexpr const char* StatusInMeetings = "in_meetings";
inline constexpr const char* StatusInterested = "interested";  // wedding set
inline constexpr const char* StatusRejected = "rejected";
inline constexpr const char* StatusDropped = "dropped";
inline constexpr const char* StatusClosed = "closed";
inline constexpr const char* StatusDeleted = "deleted";

// What has happened between two candidates: one row per two people, whatever order they
// were named in.
struct Pair {
  std::int64_t ID = 0;
  std::int64_t CandidateAID = 0;  // as named by the call that created the row
  std::int64_t CandidateBID = 0;
  std::int64_t LowID = 0;
  std::int64_t HighID = 0;
  std::string Status;
  std::int64_t Score = 0;
  std::string Reason;
  std::string Notes;
  std::string CreatedAt;
  std::string UpdatedAt;

  bool operator==(const Pair&) const = default;
};

// What one candidate's row with a given partner says.
struct PairInfo {
  std::string Status;
  std::string Reason;
  std::string Notes;
  bool operator==(const PairInfo&) const = default;
};

// The partner with whom a candidate is currently taken.
struct ActivePartner {
  std::int64_t PartnerID = 0;
  std::string Status;
  bool operator==(const ActivePartner&) const = default;
};

// Keys "id", "candidateAId", "candidateBId", "lowId", "highId", "status", "score", "reason",
// "notes", "createdAt", "updatedAt".
void to_json(nlohmann::json& j, const Pair& p);

}  // namespace kelvarinth::pairs
