#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "shell/shell.hpp"

namespace kelvarinth::bench {

// The shell of the timing programs: no window, errors to standard error, and a save dialog that
// answers a path in the given folder under the suggested name (cancelled without a folder).
class QuietShell : public shell::Shell {
 public:
  QuietShell() = default;
  explicit QuietShell(std::filesystem::path saveDir) : saveDir_(std::move(saveDir)) {}
  void LogError(const std::string& m) override { std::fprintf(stderr, "error: %s\n", m.c_str()); }
  void LogInfo(const std::string&) override {}
  void Quit() override {}
  void Show() override {}
  void Unminimise() override {}
  bool Ready() const override { return true; }
  void SetWindowTheme(Theme) override {}
  void OpenExternal(const std::string&) override {}
  std::string AskSavePath(const SaveDialog& d) override {
    return saveDir_.empty() ? "" : (saveDir_ / d.suggestedName).string();
  }
  std::string AskOpenPath(const OpenDialog&) override { return ""; }

 private:
  std::filesystem::path saveDir_;
};

}  // namespace kelvarinth::bench
