#pragma once
#include <filesystem>

#include "backup/manifest.hpp"

namespace kelvarinth::backup {

// Copies the live database into `dest` (which must not exist) with SQLite's online backup,
// in one step, so the copy is one moment of the file even while others write: a writer
// that commits meanwhile waits on its busy time-out instead of tearing the copy.
void Snapshot(const std::filesystem::path& source, const std::filesystem::path& dest);

// Throws Error("database check failed: ...") unless PRAGMA integrity_check answers "ok";
// a file that is not SQLite fails here too.
void CheckIntegrity(const std::filesystem::path& db);

// Cards, pairs, meetings and photo rows of a database file.
Counts CountRecords(const std::filesystem::path& db);

}  // namespace kelvarinth::backup
