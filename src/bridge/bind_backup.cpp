/*
 * Registers the backup, restore and database status operations under the names callers use. The
 * handlers hold the app by reference, so it must outlive the table.
 */
#include "bridge/bindings.hpp"

namespace kelvarinth::bridge {

void bindBackup(Table& t, app::App& a) {
  t.Add("CreateBackup", [&a]() { return a.CreateBackup(); });
  t.Add("ListBackups", [&a]() { return a.ListBackups(); });
  t.Add("ExportBackup", [&a]() { return a.ExportBackup(); });
  t.Add("ChooseBackupFile", [&a]() { return a.ChooseBackupFile(); });
  t.Add("RestoreBackup", [&a](const std::string& path) { return a.RestoreBackup(path); });
  t.Add("BackupStatus", [&a]() { return a.BackupStatus(); });
  t.Add("DatabaseStatus", [&a]() { return a.DatabaseStatus(); });
}

}  // namespace kelvarinth::bridge
