#pragma once
#include <string>

namespace kelvarinth::shell {

// What the application object needs from whatever hosts the page: the desktop window
// or the browser mode. Every method may be called from any thread; an implementation
// marshals to its toolkit's thread itself.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual void LogError(const std::string& message) = 0;
  virtual void LogInfo(const std::string& message) = 0;
  // Something went wrong that the program worked around; the run goes on as usual.
  virtual void LogWarning(const std::string& message) { LogInfo(message); }
  // Ends the run: the window closes, shutdown runs, the program exits.
  virtual void Quit() = 0;
  virtual void Show() = 0;
  virtual void Unminimise() = 0;
  // Whether the window exists yet (a save dialog needs one).
  virtual bool Ready() const = 0;

  enum class Theme { Dark, Light, System };
  virtual void SetWindowTheme(Theme theme) = 0;

  // Opens an address or file with the system's handler (already checked by the caller).
  virtual void OpenExternal(const std::string& target) = 0;

  // Asks where to save a file (a PDF unless the filter says otherwise). Returns the
  // chosen path, or the empty text when the user cancelled.
  struct SaveDialog {
    std::string title;
    std::string suggestedName;
    std::string filterName = "PDF";
    std::string filterPattern = "*.pdf";
  };
  virtual std::string AskSavePath(const SaveDialog& dialog) = 0;

  // Asks which existing file to open. Returns its path, or the empty text when the user
  // cancelled.
  struct OpenDialog {
    std::string title;
    std::string filterName;
    std::string filterPattern;  // "*.zip"
  };
  virtual std::string AskOpenPath(const OpenDialog& dialog) = 0;
};

}  // namespace kelvarinth::shell
