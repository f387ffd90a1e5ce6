#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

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

  shell::Shell& Shell() { return shell_; }
  const std::string& ConfigDir() const { return cfgDir_; }

 private:
  store::Store& db();  // the open store, or Error("database not available")

  shell::Shell& shell_;
  Deployment deployment_;

  std::unique_ptr<store::Store> store_;
  std::string cfgDir_;
};

}  // namespace kelvarinth::app
