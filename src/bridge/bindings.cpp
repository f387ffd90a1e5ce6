/*
 * Fills one table with the operations of all subjects, bound to the same app object.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindAll(Table& t, app::App& a) {
  bindShell(t, a);
  bindRecords(t, a);
  bindMatching(t, a);
  bindSync(t, a);
  bindExport(t, a);
  bindBackup(t, a);
  bindToday(t, a);
  bindSpreadsheet(t, a);
}

}  // namespace kelvarinth::bridge
