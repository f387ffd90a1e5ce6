#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ads/instance_id.hpp"
#include "store/timestamp.hpp"
#include "app/app.hpp"
#include "syncweb/errors.hpp"
#include "syncweb/settings.hpp"

// The web service's settings, the client's start, and what goes out to the service when a
// card is saved or a pair moves on. Only the lock of StartMeetings is asked while the
// caller waits (another matchmaker may hold the card); profiles and statuses are written to
// the outbox with the local change and delivered in order by its sender.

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

nlohmann::json statusMessage(const std::string& publicId, const std::string& status, const std::string& pairID) {
  return nlohmann::json{{"pairId", pairID}, {"publicId", publicId}, {"status", status}};
}

// A refusal that no repetition changes: the request itself is wrong for the service. A
// missing key or rights (401, 403), a time-out (408) and too many requests (429) pass.
bool refusedForGood(long status) {
  return status >= 400 && status < 500 && status != 401 && status != 403 && status != 408 && status != 429;
}

constexpr std::size_t kEndedShown = 10;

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
  sync_->SetCancel([this] { return restoring_.load(); });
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
  });  // Switched on again: what waited goes out now.
  if (sender_) sender_->RetryNow();
}

void App::queueProfile(const candidate::Candidate& c) {
  if (!syncReady() || blank(c.ExternalID)) return;
  db().With([&](SQLite::Database& d) {
    outbox::Add(d, outbox::kProfile, c.ExternalID, profileMessage(c), store::TimestampUTC(std::chrono::system_clock::now()));
  });
}

void App::queueWebStatus(std::int64_t a, std::int64_t b, const std::string& status, const std::string& pairID) {
  if (!syncReady()) return;
  for (const std::int64_t id : {a, b}) {
    candidate::Candidate card;
    try {
      card = cand().Get(id);
    } catch (const NotFound&) {
      continue;
    }
    if (blank(card.ExternalID)) continue;
    db().With([&](SQLite::Database& d) {
      outbox::Add(d, outbox::kStatus, card.ExternalID, statusMessage(card.ExternalID, status, pairID),
                  store::TimestampUTC(std::chrono::system_clock::now()));
    });
  }
}

void App::sendOutbox() {
  if (sender_) sender_->Nudge();
}

void App::startOutbox() {
  if (!store_) return;
  outbox_ = std::make_unique<outbox::Queue>(*store_);
  sender_ = std::make_unique<outbox::Sender>(
      *outbox_, [this](const outbox::Item& item) { return deliver(item); },
      [] { return store::TimestampUTC(std::chrono::system_clock::now()); }, outboxBackoff_);
}

outbox::Outcome App::deliver(const outbox::Item& item) {
  using Kind = outbox::Outcome::Kind;
  if (!syncReady()) return {Kind::Retry, "sync disabled or missing api key"};
  const bool profile = item.kind == outbox::kProfile;
  const char* prefix = profile ? "web push: " : "web status: ";
  try {
    if (profile) {
      sync_->PushProfile(item.body);
    } else if (item.kind == outbox::kStatus) {
      sync_->SetStatus(item.publicId, item.body.value("status", ""), item.body.value("pairId", ""));
    } else {
      return {Kind::Ended, "unknown kind of message: " + item.kind};
    }
    return {};
  } catch (const syncweb::PushConflict& e) {
    // The service holds a newer profile: sending ours again would never pass.
    shell_.LogError(prefix + std::string(e.what()));
    return {Kind::Ended, e.what()};
  } catch (const syncweb::LockError& e) {
    shell_.LogError(prefix + std::string(e.what()));
    return {Kind::Ended, e.what()};
  } catch (const syncweb::HttpFailure& e) {
    shell_.LogError(prefix + std::string(e.what()));
    return {refusedForGood(e.Status) ? Kind::Ended : Kind::Retry, e.what()};
  } catch (const std::exception& e) {
    shell_.LogError(prefix + std::string(e.what()));
    return {Kind::Retry, e.what()};
  }
}

nlohmann::json App::OutboxStatus() {
  nlohmann::json out{{"waiting", 0}, {"lastFailure", ""}, {"retrying", false}, {"ended", nlohmann::json::array()}};
  if (!outbox_) return out;
  out["waiting"] = outbox_->Waiting();
  for (const auto& e : outbox_->RecentlyEnded(kEndedShown)) {
    out["ended"].push_back(
        {{"kind", e.kind}, {"publicId", e.publicId}, {"name", e.name}, {"error", e.error}, {"endedAt", e.endedAt}});
  }
  if (sender_) {
    const outbox::Sender::State state = sender_->Current();
    out["lastFailure"] = state.lastFailure;
    out["retrying"] = state.waiting;
  }
  return out;
}

void App::lockWebCards(std::int64_t a, std::int64_t b, const pairs::Pair& pair) {
  if (!syncReady()) return;
  const candidate::Candidate cardA = cand().Get(a);
  const candidate::Candidate cardB = cand().Get(b);
  const std::string pairID = std::to_string(pair.ID);
  // A status of an earlier pair still in the outbox would reach the service after this lock
  // and free a card the lock has just taken: what waits for these cards goes first.
  std::vector<std::string> webIDs;
  for (const auto* card : {&cardA, &cardB}) {
    if (!blank(card->ExternalID)) webIDs.push_back(card->ExternalID);
  }
  if (outbox_ && sender_ && !webIDs.empty() && outbox_->WaitingFor(webIDs) &&
      !sender_->Flush([&] { return outbox_->WaitingFor(webIDs); }, kSyncTimeout)) {
    throw Error("earlier changes of these cards have not reached the web service yet; try again when it answers");
  }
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
      // The release goes through the outbox: a lost one would keep the card locked for
      // every other matchmaker.
      try {
        db().Transaction([&](SQLite::Database& d) {
          outbox::Add(d, outbox::kStatus, cardA.ExternalID, statusMessage(cardA.ExternalID, candidate::StatusActive, pairID),
                      store::TimestampUTC(std::chrono::system_clock::now()));
        });
        sendOutbox();
      } catch (const std::exception& e) {
        shell_.LogError(std::string("web status: ") + e.what());
      }
    }
    throw;
  }
}

}  // namespace kelvarinth::app
