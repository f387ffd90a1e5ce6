#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

#include "app/app.hpp"
#include "photos/image_type.hpp"
#include "syncweb/sync_time.hpp"

// The import pass: the web profiles changed since the last pass are merged into the cards
// they came from, newer local edits keep their fields but take the web's status, and only
// profiles merged whole are acknowledged, so the rest come again next pass. A pass has an
// overall time limit, so a slow service cannot keep it (and its lock) for ever.

namespace kelvarinth::app {
namespace {

constexpr std::size_t kMaxPhotosPerProfile = 30;

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

// The pass's time ran out in the middle of a profile: it stops there, unacknowledged.
struct PassOutOfTime {};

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
  if (!sync_ || !sync_->GetSettings().enabled || restoring_ || !dataOpen_) return {{"ok", true}, {"skipped", true}};
  // Every pass is also a moment to try what waits in the outbox.
  if (sender_) sender_->RetryNow();
  if (blank(sync_->GetSettings().apiKey)) return {{"ok", false}, {"error", "missing api key"}};
  // Passes overlap when the page's timer fires during a slow one; merging the same
  // profile twice at once could make two cards of it. A call that finds a pass running
  // answers at once: waiting would hold one of the page's workers for the whole pass.
  std::unique_lock pass(syncPassMu_, std::try_to_lock);
  if (!pass.owns_lock()) return {{"ok", true}, {"skipped", true}, {"busy", true}};
  const auto deadline = std::chrono::steady_clock::now() + syncPassDeadline_;

  const syncweb::PullResult pulled = sync_->Pull();
  std::vector<std::string> acknowledged;
  std::int64_t imported = 0, updated = 0, skipped = 0, errors = 0, notReached = 0;
  for (std::size_t i = 0; i < pulled.candidates.size(); ++i) {
    const auto& profile = pulled.candidates[i];
    try {
      // A restore waiting for the pass stops it here too: it must not wait out a whole pass.
      if (std::chrono::steady_clock::now() >= deadline || restoring_) throw PassOutOfTime();
      const std::string word = applyRemoteCandidate(profile, deadline);
      if (word == "imported") ++imported;
      if (word == "updated") ++updated;
      if (word == "skipped") ++skipped;
      acknowledged.push_back(profile.publicId);
    } catch (const PassOutOfTime&) {
      notReached = static_cast<std::int64_t>(pulled.candidates.size() - i);
      break;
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
  if (notReached > 0) {
    // The mark stays where it was, so the profiles not reached come again next pass.
    shell_.LogWarning(fmt::format("sync: the pass stopped at its time limit; {} of {} profiles come again next pass",
                                  notReached, pulled.candidates.size()));
  } else {
    try {
      sync_->PersistSince(pulled.serverTime);
    } catch (const std::exception&) {
      // The mark stays in memory for this run; at worst the next start pulls more again.
    }
  }
  nlohmann::json result{{"ok", true},
                        {"imported", imported},
                        {"updated", updated},
                        {"skippedProfile", skipped},
                        {"errors", errors},
                        {"count", static_cast<std::int64_t>(pulled.candidates.size())}};
  if (notReached > 0) {
    result["stopped"] = true;
    result["notReached"] = notReached;
  }
  return result;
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

std::string App::applyRemoteCandidate(const syncweb::RemoteCandidate& r, std::chrono::steady_clock::time_point deadline) {
  candidate::Repo& repo = cand();
  // The card keeps the identifier as it is looked up, or " P1 " would never find "P1".
  const std::string publicId = trimmed(r.publicId);
  std::optional<candidate::Candidate> found;
  candidate::Candidate saved;
  {
    // The web's status must not undo a match that the workflow moves at the same moment:
    // a card in a running local pair keeps the status the pair gives it.
    std::lock_guard lock(workflowMu_);
    try {
      found = repo.GetByExternalID(publicId);
    } catch (const NotFound&) {
    }
    const std::string status = found ? statusAgreeingWithPairs(found->ID, cardStatusOf(r.status)) : cardStatusOf(r.status);
    if (found && syncweb::localNewerThanRemote(found->UpdatedAt, r.updatedAt)) {
      repo.SetStatusQuiet(found->ID, status);
      return "skipped";
    }

    candidate::Candidate card = found ? *found : candidate::Candidate{};
    copyProfile(r, card);
    card.ExternalID = publicId;
    card.SyncStatus = candidate::SyncFromWeb;
    card.Status = status;
    card.Photos.reset();
    // The card as read is the base: an editor's save that came in since keeps what it wrote
    // in the fields the site did not change.
    if (found) card.Base = std::make_shared<const candidate::Candidate>(*found);
    if (!found) noteLocalTwin(repo, card);
    saved = repo.Upsert(std::move(card));
  }
  if (!r.updatedAt.empty()) {
    try {
      repo.ForceUpdatedAt(saved.ID, syncweb::normalizeSyncTime(r.updatedAt));
    } catch (const std::exception&) {
      // The card keeps the time of the save: it will count as newer than this web state.
    }
  }
  if (photos_) importPhotos(r, publicId, saved.ID, deadline);
  return found ? "updated" : "imported";
}

// Every photo is fetched to the staging folder before anything is removed, so a profile
// whose photos all fail keeps the card's earlier ones; the card itself is written either
// way, so the profile still counts and is acknowledged, with a warning in the log.
void App::importPhotos(const syncweb::RemoteCandidate& r, const std::string& publicId, std::int64_t cardID,
                       std::chrono::steady_clock::time_point deadline) {
  std::vector<std::string> addresses;
  for (const auto& photo : r.photos) {
    if (!blank(photo.url)) addresses.push_back(photo.url);
  }
  if (addresses.empty()) return;
  if (addresses.size() > kMaxPhotosPerProfile) {
    shell_.LogWarning(fmt::format("sync photos: {}: only the first {} of {} photos are taken", publicId,
                                  kMaxPhotosPerProfile, addresses.size()));
    addresses.resize(kMaxPhotosPerProfile);
  }

  struct Staged {
    std::vector<std::filesystem::path> files;
    ~Staged() {
      for (const auto& f : files) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
      }
    }
  } staged;
  std::string lastFailure;
  for (const auto& address : addresses) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || restoring_) throw PassOutOfTime();
    const std::filesystem::path file = photos_->NewStagingFile();
    try {
      sync_->DownloadToFile(address, file, left);
      try {
        // Checked whole before the card's photos are cleared: a picture cut short in transit
        // must not take the place of a good one.
        photos::CheckPhotoFile(file);
      } catch (const std::exception& e) {
        shell_.LogWarning(fmt::format("sync photos: {}: refused {}: {}", publicId, address, e.what()));
        throw;
      }
      staged.files.push_back(file);
    } catch (const std::exception& e) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      // Its time-out was what was left of the pass: a failure that ends about then ran
      // into the deadline (the clocks of the transfer and of the pass differ by a little).
      if (std::chrono::steady_clock::now() + std::chrono::milliseconds(200) >= deadline || restoring_) {
        throw PassOutOfTime();
      }
      lastFailure = fmt::format("{}: {}", address, e.what());
    }
  }
  if (staged.files.empty()) {
    shell_.LogWarning(fmt::format("sync photos: {}: no photo could be downloaded, the card keeps its photos ({})",
                                  publicId, lastFailure));
    return;
  }
  try {
    photos_->ClearCandidate(cardID);
  } catch (const std::exception&) {
  }
  for (const auto& file : staged.files) {
    try {
      const photos::Photo stored = photos_->AddStaged(cardID, file);
      if (photoCopies_) photoCopies_->Make(cardID, stored.Filename);
    } catch (const std::exception& e) {
      shell_.LogWarning(fmt::format("sync photos: {}: {}", publicId, e.what()));
    }
  }
}

}  // namespace kelvarinth::app
