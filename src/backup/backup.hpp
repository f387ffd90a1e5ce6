#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/layout.hpp"
#include "backup/manifest.hpp"

namespace kelvarinth::backup {

// Called with the name of each step as it is reached; a test throws from it to see what a
// failure at that point leaves behind. Empty in the program.
using FaultHook = std::function<void(std::string_view step)>;

// A backup as the page lists it. `error` is set (and the rest mostly empty) when the file
// cannot be read as a backup.
struct Info {
  std::string path;
  std::string createdAt;
  std::int64_t bytes = 0;
  Counts counts;
  bool automatic = false;
  std::string version;
  std::string error;
};

struct CreateOptions {
  std::string version;
  std::chrono::system_clock::time_point now;
  bool automatic = false;
  FaultHook fault;
};

// "kelvarinth-YYYY-MM-DD-HHMMSS.zip" of the moment, in UTC.
std::string FileName(std::chrono::system_clock::time_point t);

// Writes a backup of the data into `dir`: a snapshot of the database that passes
// integrity_check, the photos, sync.json and instance.id, and the manifest; the archive is
// written under a temporary name, read back and checked against its manifest, and only
// then given its name. On failure nothing of it is left in `dir`.
Info Create(const Layout& layout, const std::filesystem::path& dir, const CreateOptions& options);

// The manifest's description of one archive (no digest checked).
Info ReadInfo(const std::filesystem::path& zip);

// Every "kelvarinth-*.zip" in `dir`, newest first; unreadable ones carry an error.
std::vector<Info> List(const std::filesystem::path& dir);

// Removes automatic backups beyond the newest `keep`; the user's own are never removed.
void PruneAutomatic(const std::filesystem::path& dir, std::size_t keep);

// Removes what an interrupted backup left in `dir` (its temporary files).
void RemoveLeftovers(const std::filesystem::path& dir);

}  // namespace kelvarinth::backup
