#include <chrono>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "app/app.hpp"
#include "backup/restore.hpp"
#include "photos/image_type.hpp"

// Backups of the whole data folder, the automatic one of start-up, and restore. A restore
// checks the archive while the program keeps working, and only then stops the sync passes
// and closes the store for the short exchange of files.

namespace kelvarinth::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "1.0.7";
constexpr std::size_t kKeepAutomatic = 10;
constexpr auto kAutomaticEvery = std::chrono::hours(24);
// Long enough for a running sync pass or export to finish its statement.
constexpr auto kStoreDrainWait = std::chrono::seconds(60);

nlohmann::json describe(const backup::Info& i) {
  nlohmann::json j{{"path", i.path},       {"createdAt", i.createdAt},     {"bytes", i.bytes},
                   {"cards", i.counts.cards}, {"pairs", i.counts.pairs},      {"meetings", i.counts.meetings},
                   {"photos", i.counts.photos}, {"automatic", i.automatic}, {"version", i.version}};
  if (!i.error.empty()) j["error"] = i.error;
  return j;
}

std::chrono::system_clock::time_point parseCreatedAt(const std::string& s) {
  std::tm tm{};
  std::istringstream in(s);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  if (in.fail()) return {};
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// A backup reads and hashes the whole data folder; on a thread of lower priority it leaves
// the processor to the calls the page makes meanwhile. Threads that serve calls keep theirs.
void lowerThreadPriority() {
#ifndef _WIN32
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

template <class F>
auto onLowPriorityThread(F&& work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  std::exception_ptr failure;
  std::thread worker([&] {
    lowerThreadPriority();
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
  });
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace

backup::Layout App::backupLayout() const {
  if (cfgDir_.empty()) throw Error("configuration folder not available");
  return backup::Layout{cfgDir_, "kelvarinth.db"};
}

void App::backupStep(std::string_view step) {
  if (stopping_) throw Error("backup: the program is closing");
  if (backupFault_) backupFault_(step);
}

backup::RestoreOptions App::restoreOptions() {
  return {.version = kVersion,
          .now = std::chrono::system_clock::now(),
          .fault = [this](std::string_view s) { backupStep(s); },
          .checkPhoto = [](const fs::path& file) { photos::CheckPhotoFile(file); }};
}

void App::recoverInterruptedRestore() {
  try {
    const std::string done = backup::Recover(backupLayout());
    if (!done.empty()) shell_.LogInfo("restore: " + done);
  } catch (const std::exception& e) {
    shell_.LogError(std::string("restore: ") + e.what());
  }
}

nlohmann::json App::CreateBackup() {
  db();
  std::lock_guard lock(backupMu_);
  const backup::Layout layout = backupLayout();
  return describe(onLowPriorityThread([&] {
    return backup::Create(layout, layout.Backups(),
                          {.version = kVersion, .now = std::chrono::system_clock::now(), .automatic = false,
                           .fault = [this](std::string_view s) { backupStep(s); }});
  }));
}

nlohmann::json App::ListBackups() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& info : backup::List(backupLayout().Backups())) out.push_back(describe(info));
  return out;
}

nlohmann::json App::ExportBackup() {
  if (!shell_.Ready()) throw Error("app not ready");
  const auto now = std::chrono::system_clock::now();
  const std::string path = shell_.AskSavePath(
      {.title = "Save a backup", .suggestedName = backup::FileName(now), .filterName = "Backup", .filterPattern = "*.zip"});
  if (path.find_first_not_of(" \t") == std::string::npos) return nullptr;
  // Written where the user chose, with its temporary files beside it: the backups folder
  // may be full or read-only, and an export does not need it.
  db();
  std::lock_guard lock(backupMu_);
  const backup::Layout layout = backupLayout();
  const fs::path target = fs::absolute(fs::path(path));
  backup::Info made = onLowPriorityThread([&] {
    return backup::Create(layout, target.parent_path(),
                          {.version = kVersion, .now = now, .automatic = false,
                           .fault = [this](std::string_view s) { backupStep(s); }});
  });
  // Whole and checked under its own name in the same folder, so the rename is the last step.
  std::error_code ec;
  fs::rename(made.path, target, ec);
  if (ec) {
    fs::remove(made.path, ec);
    throw Error("export backup: cannot name " + target.string() + ": " + ec.message());
  }
  made.path = target.string();
  return describe(made);
}

nlohmann::json App::ChooseBackupFile() {
  if (!shell_.Ready()) throw Error("app not ready");
  const std::string path = shell_.AskOpenPath({.title = "Restore a backup", .filterName = "Backup", .filterPattern = "*.zip"});
  if (path.empty()) return nullptr;
  return describe(backup::ReadInfo(path));
}

nlohmann::json App::RestoreBackup(const std::string& path) {
  if (!store_) return restoreOverUnusable(path);
  store::Store& store = db();
  std::lock_guard lock(backupMu_);
  const backup::Layout layout = backupLayout();
  const backup::RestoreOptions options = restoreOptions();
  const backup::Staged staged = backup::Stage(layout, path, options);

  // From here the old data must come back whatever fails.
  restoring_ = true;  // also ends the transfers of a running pass and of the outbox
  struct Reset {
    std::atomic<bool>& flag;
    outbox::Sender* sender;
    ~Reset() {
      flag = false;
      if (sender) sender->Resume();
    }
  } reset{restoring_, sender_.get()};
  // The outbox's answers must not be written into the restored table: its items are others.
  if (sender_) sender_->Pause();
  std::unique_lock passes(syncPassMu_);  // a running import pass ends first; new ones skip
  try {
    store.Suspend("a restore is in progress", kStoreDrainWait);
  } catch (...) {
    backup::DiscardStaging(layout);
    throw;
  }
  fs::path aside;
  try {
    backupStep("stop");
    aside = backup::Swap(layout, staged, options);
  } catch (const std::exception& e) {
    backup::DiscardStaging(layout);
    try {
      store.Resume();
    } catch (const std::exception& again) {
      shell_.LogError(std::string("restore: reopen the data: ") + again.what());
    }
    throw Error(std::string("restore: ") + e.what() + "; nothing was changed");
  }
  try {
    backupStep("reopen");
    store.Resume();
  } catch (const std::exception& e) {
    backup::RollBack(layout);
    try {
      store.Resume();
    } catch (const std::exception& again) {
      shell_.LogError(std::string("restore: reopen the old data: ") + again.what());
    }
    throw Error(std::string("restore: ") + e.what() + "; the data was put back as it was");
  }
  backup::Finish(layout);
  if (sync_) reloadSyncSettings();
  shell_.LogInfo("restore: restored " + path + "; the data before it is in " + aside.string());
  nlohmann::json out = describe(backup::ReadInfo(path));
  out["beforeRestore"] = aside.string();
  return out;
}

// The cards could not be opened at start-up (a damaged file, one that is no database, one
// that cannot be read): nothing has written to them since. The restore checks the archive as
// always, and the exchange moves the unusable file into "before-restore-<time>" untouched.
nlohmann::json App::restoreOverUnusable(const std::string& path) {
  if (!dataProblem_ || cfgDir_.empty() || dataProblem_->problem == "folder" ||
      dataProblem_->problem == "folder_unwritable") {
    throw Error("database not available");
  }
  std::lock_guard lock(backupMu_);
  const backup::Layout layout = backupLayout();
  const backup::RestoreOptions options = restoreOptions();
  const backup::Staged staged = backup::Stage(layout, path, options);
  fs::path aside;
  try {
    backupStep("stop");
    aside = backup::Swap(layout, staged, options);
  } catch (const std::exception& e) {
    backup::DiscardStaging(layout);
    throw Error(std::string("restore: ") + e.what() + "; nothing was changed");
  }
  const DataProblem before = *dataProblem_;
  if (!openData(layout.Database().string())) {
    const std::string why = dataProblem_ ? dataProblem_->detail : "";
    backup::RollBack(layout);
    dataProblem_ = before;
    throw Error("restore: the restored cards cannot be opened: " + why + "; the data was put back as it was");
  }
  backup::Finish(layout);
  if (sync_) reloadSyncSettings();
  startServices();
  shell_.LogInfo("restore: restored " + path + "; the unusable data is in " + aside.string());
  nlohmann::json out = describe(backup::ReadInfo(path));
  out["beforeRestore"] = aside.string();
  return out;
}

// The restored sync.json and instance.id take effect at once.
void App::reloadSyncSettings() {
  const syncweb::LoadedSettings loaded = loadSyncSettings();
  sync_->ReplaceSettings([&](const syncweb::Settings&) { return loaded.settings; });
  sync_->SetInstanceID(loadInstanceID());
}

nlohmann::json App::BackupStatus() {
  std::lock_guard lock(noticeMu_);
  nlohmann::json out{{"running", autoBackupRunning_.load()}, {"notice", backupNotice_}};
  backupNotice_.clear();
  return out;
}

void App::startAutomaticBackup() {
  autoBackupRunning_ = true;
  autoBackup_ = std::thread([this] {
    lowerThreadPriority();
    automaticBackup();
    autoBackupRunning_ = false;
  });
}

void App::automaticBackup() {
  try {
    std::lock_guard lock(backupMu_);
    const backup::Layout layout = backupLayout();
    backup::RemoveLeftovers(layout.Backups());
    const auto now = std::chrono::system_clock::now();
    for (const auto& info : backup::List(layout.Backups())) {
      if (!info.error.empty()) continue;
      if (now - parseCreatedAt(info.createdAt) < kAutomaticEvery) return;
      break;  // newest first: the rest are older still
    }
    const backup::Info made = backup::Create(layout, layout.Backups(),
                                             {.version = kVersion, .now = now, .automatic = true,
                                              .fault = [this](std::string_view s) { backupStep(s); }});
    backup::PruneAutomatic(layout.Backups(), kKeepAutomatic);
    shell_.LogInfo("backup: " + made.path);
  } catch (const std::exception& e) {
    if (stopping_) return;
    const std::string what = e.what();
    const std::string message = what.starts_with("backup: ") ? what : "backup: " + what;
    shell_.LogError(message);
    std::lock_guard lock(noticeMu_);
    backupNotice_ = message;
  }
}

void App::WaitForAutomaticBackup() {
  if (autoBackup_.joinable()) autoBackup_.join();
}

}  // namespace kelvarinth::app
