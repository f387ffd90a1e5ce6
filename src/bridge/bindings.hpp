#pragma once
#include "app/app.hpp"
#include "bridge/table.hpp"

namespace kelvarinth::bridge {

// One registration function a subject; bindAll calls them all.
void bindShell(Table& t, app::App& a);
void bindRecords(Table& t, app::App& a);
void bindMatching(Table& t, app::App& a);
void bindSync(Table& t, app::App& a);
void bindExport(Table& t, app::App& a);
void bindBackup(Table& t, app::App& a);
void bindToday(Table& t, app::App& a);
void bindSpreadsheet(Table& t, app::App& a);

void bindAll(Table& t, app::App& a);

}  // namespace kelvarinth::bridge
