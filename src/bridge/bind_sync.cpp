/*
 * Registers the sync settings, a manual sync, the outbox status and fetching ads. Saving the
 * settings returns nothing; the others return the app's answer.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindSync(Table& t, app::App& a) {
  t.Add("GetSyncSettings", [&a] { return a.GetSyncSettings(); });
  t.Add("SaveSyncSettings", [&a](syncweb::Settings s) { a.SaveSyncSettings(s); });
  t.Add("SyncNow", [&a] { return a.SyncNow(); });
  t.Add("OutboxStatus", [&a] { return a.OutboxStatus(); });
  t.Add("FetchAds", [&a] { return a.FetchAds(); });
}

}  // namespace kelvarinth::bridge
