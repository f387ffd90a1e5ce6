#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "candidate/candidate.hpp"
#include "candidate/repo.hpp"
#include "candidate/search_filter.hpp"
#include "pairs/repo.hpp"
#include "photos/photo.hpp"
#include "photos/repo.hpp"
#include "shell/shell.hpp"
#include "store/store.hpp"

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
  candidate::FieldOptions ListFieldOptions();
  std::string HebrewFromDate(const std::string& date);
  std::vector<photos::Photo> ListCandidatePhotos(std::int64_t candidateID);
  photos::Photo AddCandidatePhotoBase64(std::int64_t candidateID, const std::string& fileName, const std::string& image);
  void DeleteCandidatePhoto(std::int64_t photoID);

  shell::Shell& Shell() { return shell_; }
  const std::string& ConfigDir() const { return cfgDir_; }

 private:
  store::Store& db();  // the open store, or Error("database not available")
  candidate::Repo& cand();  // the candidate repository, or Error("database not available")
  pairs::Repo& pairRepo();  // the pair repository, or Error("database not available")
  // Sets the card's photo list: the stored photos, or an empty list when they cannot be read.
  void attachPhotos(candidate::Candidate& c);

  shell::Shell& shell_;
  Deployment deployment_;

  std::unique_ptr<store::Store> store_;
  std::unique_ptr<candidate::Repo> cand_;
  std::unique_ptr<pairs::Repo> pairs_;
  std::unique_ptr<photos::Repo> photos_;  // absent when its folder cannot be made
  std::string cfgDir_;
};

}  // namespace kelvarinth::app
