#pragma once
#include <filesystem>

#include "backup/manifest.hpp"

namespace kelvarinth::backup {

// Copies the live database into `dest` (which must not exist) with SQLite's online backup,
// in one step, so the copy is one moment of the file even while others write: a writer
// that commits meanwhile waits on its busy time-out instead of tearing the copy.
void Snapshot(const std::filesystem::path& source, const std::filesystem::path& dest);

// What a backup says when the file system refuses to let a file grow (EFBIG: a file-size
// limit, a FAT disk's 4 GiB).
inline constexpr const char* kTooLargeForDisk = "the backup file is too large for this disk";

// Creates `probe` in `dir` (empty, to be written next) or throws Error naming the folder and
// why it cannot be written to.
void CheckWritable(const std::filesystem::path& dir, const std::filesystem::path& probe);

// Throws Error("database check failed: ...") unless PRAGMA integrity_check answers "ok";
// a file that is not SQLite fails here too.
void CheckIntegrity(const std::filesystem::path& db);

// Cards, pairs, meetings and photo rows of a database file.
Counts CountRecords(const std::filesystem::path& db);

}  // namespace kelvarinth::backup
