#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kelvarinth::syncweb {

struct RemotePhoto {
  std::int64_t id = 0;
  std::string url;
  std::int64_t sortOrder = 0;
};

// One web profile of a pull. Members the service leaves out are empty or zero.
struct RemoteCandidate {
  std::string publicId;
  std::string email;
  std::string firstName;
  std::string lastName;
  std::string nickname;
  std::string gender;
  std::string birthDate;
  std::string phone;
  std::string phone2;
  std::string city;
  std::string address;
  std::string community;
  std::string kehillah;
  std::string religiosity;
  std::string style;
  std::string school;
  std::string education;
  std::string occupation;
  std::string workplace;
  std::string fatherName;
  std::string motherName;
  std::int64_t siblingsCount = 0;
  std::string familyBackground;
  std::string parentsCity;
  std::int64_t heightCm = 0;
  std::string appearance;
  std::string hobbies;
  std::string personality;
  std::string health;
  std::int64_t wantAgeMin = 0;
  std::int64_t wantAgeMax = 0;
  std::string wantCommunity;
  std::string wantKehillah;
  std::string wantEducation;
  std::string wantOccupation;
  std::string wantNotes;
  std::string status;
  std::string lockedPairId;
  std::string lockedPartnerPublicId;
  std::string createdAt;
  std::string updatedAt;
  std::vector<RemotePhoto> photos;
};

struct PullResult {
  bool ok = false;
  std::string serverTime;
  std::vector<RemoteCandidate> candidates;
};

// Strict decoding of the service's answers: a member of the wrong type anywhere throws
// JsonError naming it ("candidates[2].heightCm: expected a whole number, got \"3\"").
PullResult DecodePullResult(const nlohmann::json& doc);
// The status answer: "statuses" maps public identifiers to {"status": text}.
std::vector<std::pair<std::string, std::string>> DecodeStatuses(const nlohmann::json& doc);

// The pulled profile in the service's own form, for the fake service and tests.
void to_json(nlohmann::json& j, const RemotePhoto& p);
void to_json(nlohmann::json& j, const RemoteCandidate& c);

}  // namespace kelvarinth::syncweb
