#pragma once
#include <filesystem>
#include <string>

namespace kelvarinth::backup {

// The entries of a backup, named as the files of the configuration folder.
inline constexpr const char* kDatabaseEntry = "kelvarinth.db";
inline constexpr const char* kSyncFile = "sync.json";
inline constexpr const char* kInstanceFile = "instance.id";
inline constexpr const char* kPhotosDir = "photos";

// Where the data lives. What a backup saves and a restore replaces is exactly: the
// database (with any journal beside it), the photos folder, sync.json and instance.id.
struct Layout {
  std::filesystem::path configDir;
  std::string dbFile = kDatabaseEntry;

  std::filesystem::path Database() const { return configDir / dbFile; }
  std::filesystem::path Photos() const { return configDir / kPhotosDir; }
  std::filesystem::path Backups() const { return configDir / "backups"; }
};

}  // namespace kelvarinth::backup
