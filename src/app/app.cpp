#include "app/app.hpp"

#include "deployment.hpp"
#include "launcher/launcher.hpp"
#include "paths/paths.hpp"

namespace kelvarinth::app {
namespace {

constexpr const char* kAppName = "kelvarinth";
constexpr const char* kDBFile = "kelvarinth.db";

}  // namespace

Deployment DefaultDeployment() {
  return Deployment{deployment::kSyncBaseURL, deployment::kSyncAPIKey, deployment::kFeedURL,
                    deployment::kFeedBaseURL};
}

App::App(shell::Shell& shell, Deployment deployment) : shell_(shell), deployment_(std::move(deployment)) {}

App::~App() {
  stopping_ = true;
  WaitForAutomaticBackup();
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
    return;
  }
  std::string dbPath;
  try {
    dbPath = paths::DBPath(config);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("db path: ") + e.what());
    return;
  }
  recoverInterruptedRestore();
  try {
    store_ = store::Store::Open(dbPath);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("open db: ") + e.what());
    return;
  }
  cand_ = std::make_unique<candidate::Repo>(*store_);
  pairs_ = std::make_unique<pairs::Repo>(*store_);
  meetings_ = std::make_unique<meetings::Repo>(*store_);
  importLog_ = std::make_unique<cardfile::ImportLog>(*store_);
  match_ = std::make_unique<match::Engine>(*cand_, *pairs_);
  try {
    photos_ = std::make_unique<photos::Repo>(*store_, cfgDir_);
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
  startSync();
  startAutomaticBackup();
  noBackup.started = true;
}

void App::shutdown() {
  stopping_ = true;
  WaitForAutomaticBackup();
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
