#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "photos/photo.hpp"

namespace kelvarinth::candidate {

// Candidate statuses: the vocabulary the rest of the program understands. The status
// column itself stores any text it is given.
inline constexpr const char* StatusActive = "active";
inline constexpr const char* StatusInMeetings = "in_meetings";
inline constexpr const char* StatusEngaged = "engaged";
inline constexpr const char* StatusFrozen = "frozen";
inline constexpr const char* StatusMarried = "married";

// Sync states of a card.
inline constexpr const char* SyncLocalOnly = "local_only";
inline constexpr const char* SyncFromWeb = "from_web";

// One person who can tell about the candidate.
struct Reference {
  std::int64_t ID = 0;
  std::int64_t CandidateID = 0;
  std::string Name;
  std::string Phone;
  std::string Note;
  std::int64_t SortOrder = 0;

  bool operator==(const Reference&) const = default;
};

// The candidate card. Members are in the order of the stored columns; the last group is
// computed or attached on read and never written to the database.
struct Candidate {
  std::int64_t ID = 0;
  std::string FirstName;
  std::string LastName;
  std::string Nickname;
  std::string Gender;     // "male" | "female" | ""
  std::string BirthDate;  // "YYYY-MM-DD"
  std::int64_t BirthHY = 0;
  std::int64_t BirthHM = 0;  // Hebrew month numbered from Nisan = 1; 13 is Adar II
  std::int64_t BirthHD = 0;
  std::string Phone;
  std::string Phone2;
  std::string Email;
  std::string City;
  std::string Address;
  std::string Community;  // may hold several values separated by commas
  std::string Kehillah;   // may hold several values separated by commas
  std::string Religiosity;
  std::string Style;
  std::string School;
  std::string Education;
  std::string Occupation;
  std::string Workplace;
  std::string FatherName;
  std::string MotherName;
  std::int64_t SiblingsCount = 0;
  std::string FamilyBackground;
  std::string ParentsCity;
  std::int64_t HeightCM = 0;
  std::string Appearance;
  std::string Hobbies;
  std::string Personality;
  std::string Health;
  std::int64_t WantAgeMin = 0;
  std::int64_t WantAgeMax = 0;
  std::string WantCommunity;
  std::string WantKehillah;
  std::string WantEducation;
  std::string WantOccupation;
  std::string WantNotes;
  std::string Status;
  std::string ShadchanNotes;
  std::string PrivateNotes;  // never shown in comparisons
  std::string ExternalID;    // public identifier on the web service; empty for a local card
  std::string SyncStatus;    // "local_only" | "from_web"
  std::string CreatedAt;
  std::string UpdatedAt;
  // Renewed by every write of the card; 0 in a card from a caller that does not know it.
  std::int64_t Version = 0;

  std::int64_t Age = 0;        // whole Gregorian years
  std::int64_t HebrewAge = 0;  // whole Hebrew years
  std::string HebrewBirthLabel;
  std::vector<Reference> References;
  std::optional<std::vector<photos::Photo>> Photos;  // absent (JSON null) until someone fills it
  std::int64_t MatchPartnerID = 0;                   // search only
  std::string MatchPartnerName;                      // search only
  std::string MatchPairStatus;                       // search only
  // The card as the editor loaded it, sent with a save ("base") so that a save made from an
  // older version can keep what was written since in the fields the editor left alone.
  std::shared_ptr<const Candidate> Base;

  bool operator==(const Candidate&) const = default;
};

// What matching reads of a card of the pool: the fields the filters and the scoring use, under
// the names they have in Candidate, so that one scoring reads either. A pool of tens of
// thousands of cards is read for every suggestion list; a whole card is four times the size.
struct MatchCard {
  std::int64_t ID = 0;
  std::string FirstName;
  std::string LastName;
  std::string Gender;
  std::string City;
  std::string Community;
  std::string Kehillah;
  std::string Religiosity;
  std::string Style;
  std::string Education;
  std::int64_t HeightCM = 0;
  std::int64_t WantAgeMin = 0;
  std::int64_t WantAgeMax = 0;
  std::string WantCommunity;
  std::string WantKehillah;
  std::string Status;
  std::int64_t Age = 0;
  std::int64_t HebrewAge = 0;
};

MatchCard MatchFieldsOf(const Candidate& c);

// The cards of the suggestion pool, in the parts they were read in (in order of id).
using MatchPool = std::vector<std::vector<MatchCard>>;

// The display name: first and last name trimmed, or "#<id>" when both are empty.
std::string FullName(const Candidate& c);
std::string FullName(const MatchCard& c);

// JSON with the keys the page, the sync and the documents use. Decoding: a missing key or
// null is the zero value; a value of the wrong type throws Error("<key>: expected <type>").
void to_json(nlohmann::json& j, const Reference& r);
void from_json(const nlohmann::json& j, Reference& r);
void to_json(nlohmann::json& j, const Candidate& c);
// Moves the texts instead of copying them: a search result is encoded once and dropped.
void to_json(nlohmann::json& j, Candidate&& c);
void from_json(const nlohmann::json& j, Candidate& c);

}  // namespace kelvarinth::candidate

// A list of cards handed over by value (a search result) is encoded card by card with the
// moving form; the library's own list encoding would copy every text of every card.
template <>
struct nlohmann::adl_serializer<std::vector<kelvarinth::candidate::Candidate>, void> {
  static void to_json(nlohmann::json& j, const std::vector<kelvarinth::candidate::Candidate>& list);
  static void to_json(nlohmann::json& j, std::vector<kelvarinth::candidate::Candidate>&& list);
  static void from_json(const nlohmann::json& j, std::vector<kelvarinth::candidate::Candidate>& list);
};
