#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ads/feed.hpp"
#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "candidate/candidate.hpp"
#include "candidate/repo.hpp"
#include "candidate/search_filter.hpp"
#include "cardfile/import.hpp"
#include "match/engine.hpp"
#include "meetings/meeting.hpp"
#include "meetings/repo.hpp"
#include "outbox/queue.hpp"
#include "outbox/sender.hpp"
#include "pairs/repo.hpp"
#include "photos/photo.hpp"
#include "photos/copy_maker.hpp"
#include "photos/repo.hpp"
#include "shell/photo_address.hpp"
#include "shell/shell.hpp"
#include "store/store.hpp"
#include "syncweb/client.hpp"
#include "syncweb/settings.hpp"

namespace kelvarinth::app {

// The build's deployment settings; the browser mode may override them for tests.
struct Deployment {
  std::string syncBaseURL;
  std::string syncAPIKey;
  std::string feedURL;
  std::string feedBaseURL;
};
Deployment DefaultDeployment();

// The application object: owns every backend object for the life of the process and
// offers the operations the page calls by name. Members stay null when start-up
// stopped before making them; operations that need them then fail with a message.
class App {
 public:
  App(shell::Shell& shell, Deployment deployment);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Hooks called by the shell, never by the page.
  void startup();
  void shutdown();
  bool beforeClose();

  // --- shell operations
  std::map<std::string, std::string> AppInfo() const;
  void QuitApp();
  void ShowWindow();
  void OpenExternalURL(const std::string& target);

  // --- candidate records (records.cpp)
  candidate::Candidate GetCandidate(std::int64_t id);
  candidate::Candidate UpsertCandidate(candidate::Candidate c);
  void DeleteCandidate(std::int64_t id);
  void SetCandidateStatus(std::int64_t id, const std::string& status);
  void FreezeCandidate(std::int64_t id);
  void UnfreezeCandidate(std::int64_t id);
  std::vector<candidate::Candidate> SearchCandidates(const candidate::SearchFilter& filter);
  // The filter's page of the same list, sorted on its column; the total when it was asked for.
  struct SearchPageResult {
    std::vector<candidate::Candidate> rows;
    std::optional<std::int64_t> total;
  };
  SearchPageResult SearchCandidatesPage(const candidate::SearchFilter& filter);
  candidate::FieldOptions ListFieldOptions();
  std::vector<candidate::Duplicate> FindDuplicates(const candidate::Candidate& card);
  std::string HebrewFromDate(const std::string& date);
  std::vector<photos::Photo> ListCandidatePhotos(std::int64_t candidateID);
  photos::Photo AddCandidatePhotoBase64(std::int64_t candidateID, const std::string& fileName, const std::string& image);
  void DeleteCandidatePhoto(std::int64_t photoID);
  // The display copy the page shows for "/photos/ID/SIZE" (made on first use); nullopt when
  // there is no such photo or size, or the photo cannot be decoded. Not a bound operation:
  // the shells serve it by address.
  std::optional<shell::PhotoFile> PhotoForPage(std::int64_t photoID, const std::string& size);

  // --- suggestions and comparison (matching.cpp)
  std::vector<match::Suggestion> SuggestMatches(std::int64_t candidateID, const match::SuggestOptions& options);
  match::CompareResult CompareCandidates(std::int64_t a, std::int64_t b);  // photos attached
  match::ScoreExplanation ExplainScore(std::int64_t a, std::int64_t b);

  // --- the match workflow (workflow.cpp)
  pairs::Pair StartMeetings(std::int64_t a, std::int64_t b, std::int64_t score);
  pairs::Pair RejectPair(std::int64_t a, std::int64_t b, const std::string& reason, const std::string& notes);
  void UnrejectPair(std::int64_t a, std::int64_t b);
  void CancelMatch(std::int64_t a, std::int64_t b);
  void MarkInterested(std::int64_t pairID);
  void DropPair(std::int64_t pairID);
  void DeletePair(std::int64_t pairID);
  std::vector<pairs::Pair> ListActivePairs();
  pairs::Pair GetPair(std::int64_t pairID);

  // --- meetings (meetings.cpp)
  std::vector<meetings::Meeting> ListMeetings(std::int64_t pairID);
  meetings::Meeting UpsertMeeting(meetings::Meeting m);
  void DeleteMeeting(std::int64_t meetingID);

  // --- the Today view, the dashboard and calendar files (today.cpp)
  // {meetings, waiting, neverPaired, newFromSite, birthdays, totals, waitingDays}
  nlohmann::json Today();
  // {byStatus, perMonth, ageGroups, avgDaysToWedding}
  nlohmann::json Dashboard();
  nlohmann::json TodaySettings();  // {waitingDays}
  void SaveTodaySettings(std::int64_t waitingDays);
  // Cards from the site created up to this time stamp are no longer new.
  void MarkSiteCardsSeen(const std::string& through);
  // The meetings of the local days from..to (YYYY-MM-DD) as a calendar file; the path
  // written, or "" when the user cancelled.
  std::string ExportMeetingsCalendar(const std::string& from, const std::string& to);
  std::string AddMeetingToCalendar(std::int64_t meetingID);

  // --- PDF export (export.cpp): the path written, or "" when the user cancelled
  std::string ExportCandidatePDF(std::int64_t id);
  std::string ExportComparePDF(std::int64_t a, std::int64_t b);

  // --- spreadsheets (spreadsheet.cpp): cards in from .xlsx or .csv, any list of cards out.
  // {columns: [{header, field, samples}], rows, encoding, delimiter, headerRow, remembered, fields}
  nlohmann::json PreviewImport(const std::string& fileName, const std::string& base64);
  // The rows read with options {mapping, fixes}: {ready, duplicates: [{row, card, duplicates,
  // earlierRows}], refused: [{row, column, message}]}; nothing is written.
  nlohmann::json CheckImport(const std::string& fileName, const std::string& base64, const nlohmann::json& options);
  // Reads and checks again, then writes as decided in one transaction:
  // {created, filled, skipped, refused, importId}. One import at a time.
  nlohmann::json ImportCards(const std::string& fileName, const std::string& base64, const nlohmann::json& options);
  nlohmann::json UndoImport(std::int64_t importId);  // {deleted, restored}
  nlohmann::json ImportProgress();  // {phase: "check" | "write", done, total} of the running import
  void CancelImport();  // the running check or import stops and writes nothing
  std::string SaveImportReport(const std::string& csvText);  // the path written, "" when cancelled
  // The list the filter gives ({...search filter, sort, dir, language, whole}), sorted as the
  // search table shows it, as "xlsx" or "csv"; the path written, "" when cancelled.
  std::string ExportCardsSpreadsheet(const nlohmann::json& filter, const std::string& format, bool includePrivate);

  // --- web sync and the feed (sync.cpp, sync_import.cpp, feed.cpp)
  syncweb::Settings GetSyncSettings();
  void SaveSyncSettings(const syncweb::Settings& settings);
  // One import pass; passes run one at a time: a call during a pass answers at once with
  // {"ok": true, "skipped": true, "busy": true}. A pass that reaches its time limit stops
  // between profiles, acknowledges what it finished and adds "stopped" and "notReached".
  nlohmann::json SyncNow();
  void SetSyncPassDeadline(std::chrono::milliseconds limit) { syncPassDeadline_ = limit; }
  // What still waits to go to the web service: {"waiting": count, "lastFailure": the newest
  // failed attempt ("" after a delivery), "retrying": waiting out a failure, "ended": the
  // newest items the service refused for good, [{"kind", "publicId", "name", "error", "endedAt"}]}.
  nlohmann::json OutboxStatus();
  // Tests: how long the outbox waits after its first failure and at most.
  void SetOutboxBackoff(outbox::Backoff backoff) { outboxBackoff_ = backoff; }
  ads::Config FetchAds();

  // --- backup and restore (backup.cpp). Backups are described as
  // {"path", "createdAt", "bytes", "cards", "pairs", "meetings", "photos", "automatic", "version"}
  // and, for a file that cannot be read, "error".
  nlohmann::json CreateBackup();
  nlohmann::json ListBackups();  // the backups folder, newest first
  nlohmann::json ExportBackup();  // makes one and saves it where the user chooses; null when cancelled
  nlohmann::json ChooseBackupFile();  // the open dialog; the chosen file described, null when cancelled
  // Checks the archive whole, then exchanges the data and reopens it; the old data stays in
  // "beforeRestore". Any failure puts the old data back.
  nlohmann::json RestoreBackup(const std::string& path);
  // {"running": the automatic backup is under way, "notice": its failure, given once}
  nlohmann::json BackupStatus();
  // {"ok": true} when the cards are open; otherwise why not, for the page's explanation:
  // {"ok": false, "problem": "folder" | "folder_unwritable" | "unreadable" | "not_a_database" |
  //  "damaged" | "open_failed", "detail": the system's words, "path": the file, "folder": the
  //  configuration folder, "backups": the newest readable backups}. In that state nothing is
  // written to the file; RestoreBackup sets it aside and opens the restored one.
  nlohmann::json DatabaseStatus();
  // Tests: called at every step of a backup or a restore.
  void SetBackupFaultHook(backup::FaultHook hook) { backupFault_ = std::move(hook); }
  // Tests: waits for the automatic backup of start-up to end.
  void WaitForAutomaticBackup();

  shell::Shell& Shell() { return shell_; }
  const std::string& ConfigDir() const { return cfgDir_; }

 private:
  store::Store& db();  // the open store, or Error("database not available")
  candidate::Repo& cand();  // the candidate repository, or Error("database not available")
  pairs::Repo& pairRepo();  // the pair repository, or Error("database not available")
  // Sets the card's photo list: the stored photos, or an empty list when they cannot be read.
  void attachPhotos(candidate::Candidate& c);
  match::Engine& engine();        // or Error("database not available")
  meetings::Repo& meetingRepo();  // or Error("database not available")

  // Workflow steps (workflow.cpp).
  void ensureCanStartNewMatch(std::int64_t candidateID);  // throws the refusal naming the card
  void restoreCandidateIfMatchLocked(std::int64_t candidateID);
  void ensureNotTakenElsewhere(std::int64_t candidateID, std::int64_t except);  // by the pair table
  void releaseCandidates(const pairs::Pair& p);  // both cards back to "active" where the pair held them
  void endPair(std::int64_t pairID, const char* status);  // DropPair and DeletePair
  static std::string statusByPairs(const std::string& status, const pairs::ActivePartner* partner);
  template <class Row>
  void repairFromPairs(std::vector<Row>& list);
  // statusByPairs for a card by its rows in the pair table; call under workflowMu_.
  std::string statusAgreeingWithPairs(std::int64_t candidateID, const std::string& status);
  void undoPairWrite(const pairs::Pair& written, const std::optional<pairs::Pair>& before);
  // The web cards of a pair. A failed lock stops StartMeetings; a status push logs its own
  // failures and never reaches the caller.
  void lockWebCards(std::int64_t a, std::int64_t b, const pairs::Pair& pair);

  // Web sync (sync.cpp, sync_import.cpp).
  void startSync();  // start-up: the settings file, the client and the installation identifier
  syncweb::LoadedSettings loadSyncSettings();  // read, defaults applied, written back
  std::string loadInstanceID();
  bool syncReady() const;  // a client, switched on, with a key that is not blank
  // Outbound messages go into the outbox inside the caller's WriteScope, so they commit with
  // the change they report; sendOutbox then wakes the sender.
  void queueProfile(const candidate::Candidate& c);
  void queueWebStatus(std::int64_t a, std::int64_t b, const std::string& status, const std::string& pairID);
  void sendOutbox();
  void startOutbox();
  outbox::Outcome deliver(const outbox::Item& item);
  void noteLocalTwin(candidate::Repo& repo, const candidate::Candidate& incoming);
  std::string applyRemoteCandidate(const syncweb::RemoteCandidate& r, std::chrono::steady_clock::time_point deadline);
  void importPhotos(const syncweb::RemoteCandidate& r, const std::string& publicId, std::int64_t cardID,
                    std::chrono::steady_clock::time_point deadline);

  shell::Shell& shell_;
  Deployment deployment_;

  std::unique_ptr<store::Store> store_;
  std::unique_ptr<candidate::Repo> cand_;
  std::unique_ptr<pairs::Repo> pairs_;
  std::unique_ptr<meetings::Repo> meetings_;
  std::unique_ptr<match::Engine> match_;  // refers to cand_ and pairs_, so it is declared after them
  std::unique_ptr<photos::Repo> photos_;  // absent when its folder cannot be made
  std::unique_ptr<photos::CopyMaker> photoCopies_;  // uses photos_: declared after it
  std::unique_ptr<syncweb::Client> sync_;
  std::unique_ptr<cardfile::ImportLog> importLog_;
  std::unique_ptr<outbox::Queue> outbox_;
  std::unique_ptr<outbox::Sender> sender_;  // uses outbox_, sync_ and store_: declared after them
  outbox::Backoff outboxBackoff_;
  // Held by every workflow step while it checks and writes (never across a web call), and
  // by the other writers of a card's match status, so pairs and cards move together.
  std::mutex workflowMu_;
  // Cards of a StartMeetings whose web lock is still unanswered, each with its partner; under
  // workflowMu_. Their pair row already blocks other matches, but it must not give the cards
  // their new status before the lock stands.
  std::map<std::int64_t, std::int64_t> pendingPartners_;
  bool pendingWith(std::int64_t candidateID, std::int64_t partnerID) const;
  std::mutex syncPassMu_;  // one import pass at a time
  std::chrono::milliseconds syncPassDeadline_{std::chrono::minutes(5)};
  std::string cfgDir_;

  // Spreadsheet imports (spreadsheet.cpp): one at a time, with a progress the page polls.
  cardfile::ImportLog& importLog();  // or Error("database not available")
  cardfile::Progress importProgress();  // clears a cancel left from before
  std::mutex importMu_;
  std::atomic<bool> importCancel_{false};
  std::mutex progressMu_;
  std::string importPhase_;
  std::size_t importDone_ = 0, importTotal_ = 0;
  // Opening the cards (app.cpp): checks the file before anything writes to it.
  struct DataProblem {
    std::string problem;
    std::string detail;
    std::string path;
  };
  std::optional<DataProblem> dataProblem_;
  std::atomic<bool> dataOpen_{false};  // the cards are open and the services run
  bool openData(const std::string& dbPath);  // false with dataProblem_ set
  void startServices();  // outbox and automatic backup, once the cards are open

  // Backup and restore (backup.cpp).
  nlohmann::json restoreOverUnusable(const std::string& path);
  backup::RestoreOptions restoreOptions();
  void reloadSyncSettings();
  backup::Layout backupLayout() const;
  void recoverInterruptedRestore();  // start-up, before the database is opened
  void startAutomaticBackup();
  void automaticBackup();
  void backupStep(std::string_view step);
  std::mutex backupMu_;  // one backup or restore at a time
  std::atomic<bool> restoring_{false};
  std::atomic<bool> autoBackupRunning_{true};  // until start-up says otherwise
  std::atomic<bool> stopping_{false};
  std::mutex noticeMu_;
  std::string backupNotice_;
  backup::FaultHook backupFault_;
  std::thread autoBackup_;
};

}  // namespace kelvarinth::app
