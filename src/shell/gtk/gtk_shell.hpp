#pragma once
#include <functional>
#include <memory>
#include <string>

#include "bridge/table.hpp"
#include "embedded/tree.hpp"
#include "shell/page_policy.hpp"
#include "shell/photo_address.hpp"
#include "shell/shell.hpp"

namespace kelvarinth::shell::gtk {

// The desktop window: a GTK window hosting a web view whose page is served from memory
// under the "kelvarinth:" scheme. Calls from the page arrive as script messages, run on
// worker threads, and are answered on the GTK thread.
class GtkShell : public Shell {
 public:
  struct Window {
    std::string title;
    int width = 1280, height = 860;
    int minWidth = 960, minHeight = 640;
    double red = 11, green = 15, blue = 25, alpha = 1;  // of 255
  };
  struct Hooks {
    std::function<void()> startup;
    std::function<void()> shutdown;
    std::function<bool()> beforeClose;  // true keeps the window open
  };

  // Sets how this process and its page draw: on the processor, unless the environment says
  // otherwise. Call first in main, before any thread starts (it sets environment variables).
  static void DrawOnProcessor();

  GtkShell(Window window, const embedded::Tree& page, std::string runtimeScript);
  ~GtkShell() override;

  // Headers sent with every file of the page; set before Run.
  void SetPageHeaders(PageHeaders headers);
  // What answers kelvarinth://app/photos/ID/SIZE; set before Run.
  void SetPhotoSource(PhotoSource photos);

  // Runs the window until it is closed and the shutdown hook has returned.
  void Run(const bridge::Table& table, Hooks hooks);

  void LogError(const std::string& message) override;
  void LogInfo(const std::string& message) override;
  void LogWarning(const std::string& message) override;
  void Quit() override;
  void Show() override;
  void Unminimise() override;
  bool Ready() const override;
  void SetWindowTheme(Theme theme) override;
  void OpenExternal(const std::string& target) override;
  std::string AskSavePath(const SaveDialog& dialog) override;
  std::string AskOpenPath(const OpenDialog& dialog) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Tells the user, before any window exists, why the program cannot start: a modal error
// dialog (Hebrew first, the details in English). False when there is no display to show it on.
bool ShowStartupError(const std::string& details);

}  // namespace kelvarinth::shell::gtk
