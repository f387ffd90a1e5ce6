#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "syncweb/sync_time.hpp"

// The import pass: the web profiles changed since the last pass are merged into the cards
// they came from, newer local edits keep their fields but take the web's status, and only
// profiles merged whole are acknowledged, so the rest come again next pass.

namespace kelvarinth::app {
namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

std::string cardStatusOf(const std::string& webStatus) {
  if (webStatus == "frozen" || webStatus == "deleted") return candidate::StatusFrozen;
  if (webStatus == "engaged") return candidate::StatusEngaged;
  if (webStatus == "married") return candidate::StatusMarried;
  if (webStatus == "in_meetings") return candidate::StatusInMeetings;
  return candidate::StatusActive;
}

void copyProfile(const syncweb::RemoteCandidate& r, candidate::Candidate& c) {
  c.Email = r.email;
  c.FirstName = r.firstName;
  c.LastName = r.lastName;
  c.Nickname = r.nickname;
  c.Gender = r.gender;
  c.BirthDate = r.birthDate;
  c.Phone = r.phone;
  c.Phone2 = r.phone2;
  c.City = r.city;
  c.Address = r.address;
  c.Community = r.community;
  c.Kehillah = r.kehillah;
  c.Religiosity = r.religiosity;
  c.Style = r.style;
  c.School = r.school;
  c.Education = r.education;
  c.Occupation = r.occupation;
  c.Workplace = r.workplace;
  c.FatherName = r.fatherName;
  c.MotherName = r.motherName;
  c.SiblingsCount = r.siblingsCount;
  c.FamilyBackground = r.familyBackground;
  c.ParentsCity = r.parentsCity;
  c.HeightCM = r.heightCm;
  c.Appearance = r.appearance;
  c.Hobbies = r.hobbies;
  c.Personality = r.personality;
  c.Health = r.health;
  c.WantAgeMin = r.wantAgeMin;
  c.WantAgeMax = r.wantAgeMax;
  c.WantCommunity = r.wantCommunity;
  c.WantKehillah = r.wantKehillah;
  c.WantEducation = r.wantEducation;
  c.WantOccupation = r.wantOccupation;
  c.WantNotes = r.wantNotes;
}

}  // namespace

nlohmann::json App::SyncNow() {
  if (!sync_ || !sync_->GetSettings().enabled || restoring_) return {{"ok", true}, {"skipped", true}};
  if (blank(sync_->GetSettings().apiKey)) return {{"ok", false}, {"error", "missing api key"}};
  // Passes overlap when the page's timer fires during a slow one; merging the same
  // profile twice at once could make two cards of it.
  std::lock_guard pass(syncPassMu_);

  const syncweb::PullResult pulled = sync_->Pull();
  std::vector<std::string> acknowledged;
  std::int64_t imported = 0, updated = 0, skipped = 0, errors = 0;
  for (const auto& profile : pulled.candidates) {
    try {
      const std::string word = applyRemoteCandidate(profile);
      if (word == "imported") ++imported;
      if (word == "updated") ++updated;
      if (word == "skipped") ++skipped;
      acknowledged.push_back(profile.publicId);
    } catch (const std::exception& e) {
      shell_.LogError(std::string("sync apply: ") + e.what());
      ++errors;
    }
  }
  try {
    sync_->Ack(acknowledged);
  } catch (const std::exception&) {
    // Unacknowledged profiles come again next pass and merge the same way.
  }
  try {
    sync_->PersistSince(pulled.serverTime);
  } catch (const std::exception&) {
    // The mark stays in memory for this run; at worst the next start pulls more again.
  }
  return {{"ok", true},
          {"imported", imported},
          {"updated", updated},
          {"skippedProfile", skipped},
          {"errors", errors},
          {"count", static_cast<std::int64_t>(pulled.candidates.size())}};
}

// A new web profile whose phone and name are those of a card entered here by hand is most
// likely the same person. Merging is the matchmaker's call, never ours: the profile is imported
// as always and the match goes to the log.
void App::noteLocalTwin(candidate::Repo& repo, const candidate::Candidate& incoming) {
  try {
    for (const candidate::Duplicate& d : repo.FindDuplicates(incoming)) {
      const auto has = [&](const char* reason) {
        return std::find(d.Reasons.begin(), d.Reasons.end(), reason) != d.Reasons.end();
      };
      if (!d.Candidate.ExternalID.empty() || !has("phone") || !(has("name") || has("name_birth"))) continue;
      shell_.LogInfo(fmt::format("sync import: web profile {} has the phone and name of local card #{}; imported as a "
                                 "separate card",
                                 incoming.ExternalID, d.Candidate.ID));
    }
  } catch (const std::exception& e) {
    shell_.LogError(std::string("sync import: duplicate check: ") + e.what());
  }
}

std::string App::applyRemoteCandidate(const syncweb::RemoteCandidate& r) {
  candidate::Repo& repo = cand();
  std::optional<candidate::Candidate> found;
  try {
    found = repo.GetByExternalID(r.publicId);
  } catch (const NotFound&) {
  }
  const std::string status = cardStatusOf(r.status);
  if (found && syncweb::localNewerThanRemote(found->UpdatedAt, r.updatedAt)) {
    repo.SetStatusQuiet(found->ID, status);
    return "skipped";
  }

  candidate::Candidate card = found ? std::move(*found) : candidate::Candidate{};
  copyProfile(r, card);
  card.ExternalID = r.publicId;
  card.SyncStatus = candidate::SyncFromWeb;
  card.Status = status;
  card.Photos.reset();
  if (!found) noteLocalTwin(repo, card);
  const candidate::Candidate saved = repo.Upsert(std::move(card));
  if (!r.updatedAt.empty()) {
    try {
      repo.ForceUpdatedAt(saved.ID, syncweb::normalizeSyncTime(r.updatedAt));
    } catch (const std::exception&) {
      // The card keeps the time of the save: it will count as newer than this web state.
    }
  }

  if (photos_) {
    // Everything is fetched before anything is removed: when no photo arrives, the card
    // keeps the photos it had and the profile is not acknowledged, so it comes again.
    std::vector<std::string> files;
    std::size_t addresses = 0;
    std::string lastFailure;
    for (const auto& photo : r.photos) {
      if (blank(photo.url)) continue;
      ++addresses;
      try {
        files.push_back(sync_->Download(photo.url));
      } catch (const std::exception& e) {
        lastFailure = e.what();
      }
    }
    if (addresses > 0 && files.empty()) {
      throw Error(fmt::format("{}: no photo could be downloaded: {}", r.publicId, lastFailure));
    }
    if (addresses > 0) {
      try {
        photos_->ClearCandidate(saved.ID);
      } catch (const std::exception&) {
      }
      for (const auto& bytes : files) {
        try {
          photos_->AddFromURL(saved.ID, "photo.jpg", bytes);
        } catch (const std::exception&) {
          // A file that is not an image is left out; the card's other photos still count.
        }
      }
    }
  }
  return found ? "updated" : "imported";
}

}  // namespace kelvarinth::app
