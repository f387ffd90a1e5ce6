#pragma once
#include <functional>
#include <memory>

namespace kelvarinth::shell::gtk {

// Whether the system asks for dark colours, and word when that changes. The desktop's settings
// portal ("color-scheme") is the answer where there is one; otherwise GTK's own settings
// (gtk-application-prefer-dark-theme, or a "-dark" theme) as the session gave them. Changes the
// program makes to GTK's settings itself, to draw the window in the theme the page chose, are
// not news from the system and are not reported.
class SystemTheme {
 public:
  // Starts watching; call on the GTK thread after gtk_init. `changed` runs on the GTK thread.
  explicit SystemTheme(std::function<void(bool dark)> changed);
  ~SystemTheme();
  SystemTheme(const SystemTheme&) = delete;
  SystemTheme& operator=(const SystemTheme&) = delete;

  bool Dark() const;
  // Sets GTK's dark preference for the window without taking it for the system's.
  void DrawWindowDark(bool dark);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvarinth::shell::gtk
