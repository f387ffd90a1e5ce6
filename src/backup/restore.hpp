#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "backup/backup.hpp"

namespace kelvarinth::backup {

// A restore runs in two halves. Stage extracts and checks the archive beside the data
// while the program keeps working; Swap, with the program's store closed, exchanges the
// data under a journal file, so that a restore cut short at any point is put right at the
// next start (Recover): the data is then either the old or the restored, never a mix.

// Throws when the photo file is not one the program would store.
using PhotoCheck = std::function<void(const std::filesystem::path& file)>;

struct RestoreOptions {
  std::string version;
  std::chrono::system_clock::time_point now;
  FaultHook fault;
  PhotoCheck checkPhoto;
};

// The data a restore replaced is kept beside it in "before-restore-<time>"; the newest
// few are kept, so that restoring again and again does not fill the disk.
inline constexpr const char* kBeforeRestorePrefix = "before-restore-";
inline constexpr std::size_t kKeepBeforeRestore = 3;

struct Staged {
  std::filesystem::path dir;
  Manifest manifest;
};

// Extracts the archive into the staging folder, one file at a time, and checks it: names,
// sizes and digests against the manifest, every photo with checkPhoto, integrity_check of
// the database, its counts, and a migration of a temporary copy that must reach exactly
// this program's schema and hold only values it writes. On any failure the staging folder
// is removed and nothing else is touched.
Staged Stage(const Layout& layout, const std::filesystem::path& zip, const RestoreOptions& options);

// Moves the current data into "before-restore-<time>" and the staged data in its place.
// On failure it puts the current data back and rethrows. Returns the folder of the old data.
std::filesystem::path Swap(const Layout& layout, const Staged& staged, const RestoreOptions& options);

// After the restored data has been opened: forgets the journal and the staging folder, and
// keeps only the newest kKeepBeforeRestore folders of replaced data.
void Finish(const Layout& layout);

// Removes all but the newest `keep` "before-restore-*" folders.
void PruneBeforeRestore(const Layout& layout, std::size_t keep);

// Puts the data moved aside by Swap back in place (when the restored data cannot be
// opened). Without a journal it does nothing.
void RollBack(const Layout& layout);

// At start-up, before the database is opened: completes a restore whose files were all in
// place, rolls back one that was cut short, and removes a staging folder nobody finishes.
// Returns what it did ("" when there was nothing to do).
std::string Recover(const Layout& layout);

// Removes the staging folder of a restore that stops before Swap.
void DiscardStaging(const Layout& layout);

}  // namespace kelvarinth::backup
