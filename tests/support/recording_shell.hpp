#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "shell/shell.hpp"

namespace kelvarinth::testsupport {

// A Shell for tests of the application object: it records what App logs and asks, and
// answers the save dialog as the test says. Safe to use from App's worker threads.
class RecordingShell : public shell::Shell {
 public:
  void LogError(const std::string& m) override {
    std::lock_guard lock(mu_);
    errors_.push_back(m);
  }
  void LogInfo(const std::string& m) override {
    std::lock_guard lock(mu_);
    infos_.push_back(m);
  }
  void LogWarning(const std::string& m) override {
    std::lock_guard lock(mu_);
    warnings_.push_back(m);
  }
  void Quit() override {}
  void Show() override {}
  void Unminimise() override {}
  bool Ready() const override { return ready; }
  void SetWindowTheme(Theme) override {}
  void OpenExternal(const std::string&) override {}
  std::string AskSavePath(const SaveDialog& d) override {
    std::lock_guard lock(mu_);
    asked_.push_back(d);
    if (failure) throw Error(*failure);
    return answer;
  }

  std::string AskOpenPath(const OpenDialog& d) override {
    std::lock_guard lock(mu_);
    opened_.push_back(d);
    if (failure) throw Error(*failure);
    return openAnswer;
  }

  std::vector<std::string> Errors() const {
    std::lock_guard lock(mu_);
    return errors_;
  }
  std::vector<std::string> Infos() const {
    std::lock_guard lock(mu_);
    return infos_;
  }
  std::vector<std::string> Warnings() const {
    std::lock_guard lock(mu_);
    return warnings_;
  }
  std::vector<SaveDialog> Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }

  // What the save dialog does: whether the window exists, the path it answers (empty:
  // cancelled), or the error it fails with.
  bool ready = true;
  std::string answer;
  std::string openAnswer;  // what the open dialog answers (empty: cancelled)
  std::optional<std::string> failure;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> errors_;
  std::vector<std::string> infos_;
  std::vector<std::string> warnings_;
  std::vector<SaveDialog> asked_;
  std::vector<OpenDialog> opened_;
};

}  // namespace kelvarinth::testsupport
