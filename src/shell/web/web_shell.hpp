#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "shell/shell.hpp"

namespace kelvarinth::shell::web {

// The Shell of the browser mode: there is no window, so showing and theming do nothing,
// the save dialog is the export folder, and the log is standard error.
class WebShell : public Shell {
 public:
  struct Options {
    std::filesystem::path exportDir;  // empty: "exports" in the configuration directory
    bool noOpen = false;              // only log what would be opened
    std::function<void()> onQuit;
  };
  explicit WebShell(Options options);

  void SetConfigDir(const std::string& dir) { configDir_ = dir; }

  void LogError(const std::string& message) override;
  void LogInfo(const std::string& message) override;
  void LogWarning(const std::string& message) override;
  void Quit() override;
  void Show() override;
  void Unminimise() override;
  bool Ready() const override { return true; }
  void SetWindowTheme(Theme theme) override;
  void OpenExternal(const std::string& target) override;
  std::string AskSavePath(const SaveDialog& dialog) override;
  // No dialog in a browser: the newest file of the export folder that matches the filter,
  // the counterpart of a save there.
  std::string AskOpenPath(const OpenDialog& dialog) override;

 private:
  std::filesystem::path exportDir() const;

  Options options_;
  std::string configDir_;
};

}  // namespace kelvarinth::shell::web
