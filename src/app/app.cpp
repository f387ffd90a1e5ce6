#include "app/app.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "deployment.hpp"
#include "launcher/launcher.hpp"
#include "paths/paths.hpp"

namespace kelvarinth::app {
namespace {

constexpr const char* kAppName = "kelvarinth";
constexpr const char* kDBFile = "kelvarinth.db";
// Backups offered on the page when the cards cannot be opened.
constexpr std::size_t kBackupsOffered = 5;

// Why nothing can be written into the folder, or "" when a file can be made there. Asked
// before the database is opened, so that the page can say so rather than "not available".
std::string unwritableFolder(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / ".write-check";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return std::error_code(errno, std::generic_category()).message();
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return "";
}

}  // namespace

Deployment DefaultDeployment() {
  return Deployment{deployment::kSyncBaseURL, deployment::kSyncAPIKey, deployment::kFeedURL,
                    deployment::kFeedBaseURL};
}

App::App(shell::Shell& shell, Deployment deployment) : shell_(shell), deployment_(std::move(deployment)) {}

App::~App() {
  stopping_ = true;
  WaitForAutomaticBackup();
  sender_.reset();
}

void App::startup() {
  // The page asks at once whether the automatic backup runs; until start-up has decided,
  // it does, and a start-up that stops early starts none.
  struct NoBackup {
    std::atomic<bool>& running;
    ~NoBackup() {
      if (!started) running = false;
    }
    bool started = false;
  } noBackup{autoBackupRunning_};
  const paths::Config config{kAppName, kDBFile};
  try {
    cfgDir_ = paths::ConfigDir(config);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("paths: ") + e.what());
    dataProblem_ = DataProblem{"folder", e.what(), ""};
    return;
  }
  std::string dbPath;
  try {
    dbPath = paths::DBPath(config);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("db path: ") + e.what());
    dataProblem_ = DataProblem{"folder", e.what(), ""};
    return;
  }
  if (const std::string why = unwritableFolder(cfgDir_); !why.empty()) {
    shell_.LogError("config folder: " + cfgDir_ + ": " + why);
    dataProblem_ = DataProblem{"folder_unwritable", why, dbPath};
    return;
  }
  recoverInterruptedRestore();
  // The client is made even when the cards cannot be opened, so that it never appears
  // while calls run; passes skip until the cards are open.
  startSync();
  if (!openData(dbPath)) return;
  startServices();
  noBackup.started = true;
}

bool App::openData(const std::string& dbPath) {
  // A damaged file is read and never written: a migration would write new pages between
  // broken ones and make a restore of what is left harder.
  const store::Health health = store::Inspect(dbPath);
  if (health.problem != store::Health::Problem::None) {
    const char* problem = health.problem == store::Health::Problem::Damaged        ? "damaged"
                          : health.problem == store::Health::Problem::NotADatabase ? "not_a_database"
                                                                                    : "unreadable";
    shell_.LogError(std::string("open db: ") + problem + ": " + health.detail);
    dataProblem_ = DataProblem{problem, health.detail, dbPath};
    return false;
  }
  try {
    store_ = store::Store::Open(dbPath);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("open db: ") + e.what());
    dataProblem_ = DataProblem{"open_failed", e.what(), dbPath};
    return false;
  }
  dataProblem_.reset();
  cand_ = std::make_unique<candidate::Repo>(*store_);
  pairs_ = std::make_unique<pairs::Repo>(*store_);
  meetings_ = std::make_unique<meetings::Repo>(*store_);
  importLog_ = std::make_unique<cardfile::ImportLog>(*store_);
  match_ = std::make_unique<match::Engine>(*cand_, *pairs_);
  photoCopies_.reset();
  try {
    photos_ = std::make_unique<photos::Repo>(*store_, cfgDir_);
    photoCopies_ = std::make_unique<photos::CopyMaker>(*photos_);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("photos: ") + e.what());
  }
  if (photos_) {
    // A crash between writing a photo and listing it leaves a file that nothing names.
    try {
      if (const std::size_t n = photos_->RemoveOrphans(); n > 0) {
        shell_.LogInfo("photos: removed " + std::to_string(n) + " files that no card lists");
      }
    } catch (const std::exception& e) {
      shell_.LogWarning(std::string("photos: orphan sweep: ") + e.what());
    }
  }
  return true;
}

void App::startServices() {
  dataOpen_ = true;
  startOutbox();
  startAutomaticBackup();
}

nlohmann::json App::DatabaseStatus() {
  if (!dataProblem_) return {{"ok", store_ != nullptr}};
  nlohmann::json out{{"ok", false},
                     {"problem", dataProblem_->problem},
                     {"detail", dataProblem_->detail},
                     {"path", dataProblem_->path},
                     {"folder", cfgDir_},
                     {"backups", nlohmann::json::array()}};
  if (cfgDir_.empty()) return out;
  try {
    for (const auto& b : ListBackups()) {
      if (b.contains("error")) continue;
      out["backups"].push_back(b);
      if (out["backups"].size() == kBackupsOffered) break;
    }
  } catch (const std::exception&) {
    // No backups folder is no backups.
  }
  return out;
}

void App::shutdown() {
  stopping_ = true;
  WaitForAutomaticBackup();
  photoCopies_.reset();  // the copy under way is finished; the rest are made when asked for
  sender_.reset();  // an attempt under way finishes; what is left waits for the next start
  if (store_) {
    try {
      store_->Close();
    } catch (...) {
      // Nothing useful can be done with a failing close on the way out.
    }
  }
}

bool App::beforeClose() { return false; }

std::map<std::string, std::string> App::AppInfo() const {
  return {{"name", "קלברינת"}, {"version", "1.0.7"}, {"vendor", "quendo"}};
}

void App::QuitApp() { shell_.Quit(); }

void App::ShowWindow() {
  shell_.Show();
  shell_.Unminimise();
}

void App::OpenExternalURL(const std::string& target) {
  launcher::CheckOpenable(target);
  shell_.OpenExternal(target);
}

store::Store& App::db() {
  if (!store_) throw Error("database not available");
  return *store_;
}

}  // namespace kelvarinth::app
