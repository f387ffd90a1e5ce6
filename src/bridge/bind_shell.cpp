/*
 * Registers the operations on the application itself: its information, quitting, showing the
 * window and opening a URL.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindShell(Table& t, app::App& a) {
  t.Add("AppInfo", [&a] { return a.AppInfo(); });
  t.Add("QuitApp", [&a] { a.QuitApp(); });
  t.Add("ShowWindow", [&a] { a.ShowWindow(); });
  t.Add("OpenExternalURL", [&a](std::string target) { a.OpenExternalURL(target); });
}

}  // namespace kelvarinth::bridge
