#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ads/instance_id.hpp"
#include "app/app.hpp"
#include "syncweb/errors.hpp"
#include "syncweb/settings.hpp"

// The web service's settings, the client's start, and what goes out to the service when a
// card is saved or a pair moves on. Pushes are sent once, inside the local operation; a
// lock failure stops StartMeetings, every other push failure is only logged.

namespace kelvarinth::app {
namespace {

constexpr auto kSyncTimeout = std::chrono::seconds(25);

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

ads::TimePoint now() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

// The card as the service takes it: every profile field, never the e-mail address, the
// status, the notes or the local bookkeeping.
nlohmann::json profileMessage(const candidate::Candidate& c) {
  return nlohmann::json{
      {"publicId", c.ExternalID},
      {"clientUpdatedAt", c.UpdatedAt},
      {"updatedAt", c.UpdatedAt},
      {"firstName", c.FirstName},
      {"lastName", c.LastName},
      {"nickname", c.Nickname},
      {"gender", c.Gender},
      {"birthDate", c.BirthDate},
      {"phone", c.Phone},
      {"phone2", c.Phone2},
      {"city", c.City},
      {"address", c.Address},
      {"community", c.Community},
      {"kehillah", c.Kehillah},
      {"religiosity", c.Religiosity},
      {"style", c.Style},
      {"school", c.School},
      {"education", c.Education},
      {"occupation", c.Occupation},
      {"workplace", c.Workplace},
      {"fatherName", c.FatherName},
      {"motherName", c.MotherName},
      {"siblingsCount", c.SiblingsCount},
      {"familyBackground", c.FamilyBackground},
      {"parentsCity", c.ParentsCity},
      {"heightCm", c.HeightCM},
      {"appearance", c.Appearance},
      {"hobbies", c.Hobbies},
      {"personality", c.Personality},
      {"health", c.Health},
      {"wantAgeMin", c.WantAgeMin},
      {"wantAgeMax", c.WantAgeMax},
      {"wantCommunity", c.WantCommunity},
      {"wantKehillah", c.WantKehillah},
      {"wantEducation", c.WantEducation},
      {"wantOccupation", c.WantOccupation},
      {"wantNotes", c.WantNotes},
  };
}

}  // namespace

syncweb::LoadedSettings App::loadSyncSettings() {
  syncweb::LoadedSettings loaded = syncweb::LoadSettings(cfgDir_, deployment_.syncBaseURL);
  if (!loaded.error.empty()) shell_.LogError("sync settings: " + loaded.error);
  syncweb::Settings& s = loaded.settings;
  // The service's address belongs to the build, not to the file.
  s.baseUrl = deployment_.syncBaseURL;
  if (blank(s.apiKey)) s.apiKey = deployment_.syncAPIKey;
  try {
    syncweb::SaveSettings(loaded.path, s);
  } catch (const std::exception&) {
    // The settings in memory are what counts for this run; the next save writes them.
  }
  return loaded;
}

std::string App::loadInstanceID() {
  return ads::InstanceID(ads::FeedOptions{.AppKey = "kelvarinth", .Dir = cfgDir_}, now());
}

void App::startSync() {
  const syncweb::LoadedSettings loaded = loadSyncSettings();
  sync_ = std::make_unique<syncweb::Client>(loaded.settings, loaded.path, kSyncTimeout);
  sync_->SetInstanceID(loadInstanceID());
}

bool App::syncReady() const {
  if (!sync_) return false;
  const syncweb::Settings s = sync_->GetSettings();
  return s.enabled && !blank(s.apiKey);
}

syncweb::Settings App::GetSyncSettings() {
  if (!sync_) return syncweb::Settings{true, deployment_.syncBaseURL, "", ""};
  syncweb::Settings s = sync_->GetSettings();
  // The page only shows whether sync is on; the key stays in the backend.
  s.apiKey.clear();
  return s;
}

void App::SaveSyncSettings(const syncweb::Settings& given) {
  if (!sync_) throw Error("sync not initialized");
  sync_->ReplaceSettings([&](const syncweb::Settings& current) {
    syncweb::Settings next;
    next.enabled = given.enabled;
    next.baseUrl = deployment_.syncBaseURL;
    // A key typed in the settings replaces the one in use (a wrong key must be correctable);
    // an empty field keeps it.
    if (!blank(given.apiKey)) {
      next.apiKey = trimmed(given.apiKey);
    } else if (!blank(current.apiKey)) {
      next.apiKey = trimmed(current.apiKey);
    } else {
      next.apiKey = deployment_.syncAPIKey;
    }
    next.since = given.since.empty() ? current.since : given.since;
    return next;
  });
}

void App::pushProfileToWeb(const candidate::Candidate& c) {
  if (!syncReady() || blank(c.ExternalID)) return;
  sync_->PushProfile(profileMessage(c));
}

void App::lockWebCards(std::int64_t a, std::int64_t b, const pairs::Pair& pair) {
  if (!syncReady()) return;
  const candidate::Candidate cardA = cand().Get(a);
  const candidate::Candidate cardB = cand().Get(b);
  const std::string pairID = std::to_string(pair.ID);
  auto lock = [&](const candidate::Candidate& card, const candidate::Candidate& partner) {
    if (blank(card.ExternalID)) return;
    try {
      sync_->Lock(card.ExternalID, partner.ExternalID, pairID);
    } catch (const syncweb::LockError&) {
      throw Error(fmt::format("{} כבר נעול אצל שדכן אחר באתר", trimmed(card.FirstName + " " + card.LastName)));
    }
  };
  lock(cardA, cardB);
  try {
    lock(cardB, cardA);
  } catch (...) {
    if (!blank(cardA.ExternalID)) {  // a blank identifier was never locked
      try {
        sync_->SetStatus(cardA.ExternalID, candidate::StatusActive, pairID);
      } catch (const std::exception&) {
        // The pair fails either way; the service frees a stale lock on its own terms.
      }
    }
    throw;
  }
}

void App::pushWebStatus(std::int64_t a, std::int64_t b, const std::string& status, const std::string& pairID) {
  if (!syncReady()) return;
  for (const std::int64_t id : {a, b}) {
    candidate::Candidate card;
    try {
      card = cand().Get(id);
    } catch (const std::exception&) {
      continue;
    }
    if (blank(card.ExternalID)) continue;
    try {
      sync_->SetStatus(card.ExternalID, status, pairID);
    } catch (const std::exception& e) {
      shell_.LogError(std::string("web status: ") + e.what());
    }
  }
}

}  // namespace kelvarinth::app
