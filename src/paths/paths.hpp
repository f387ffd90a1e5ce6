#pragma once
#include <string>

namespace kelvarinth::paths {

// A naming request: the application's folder inside the user's configuration base,
// and the database file inside that folder.
struct Config {
  std::string AppName;
  std::string DBFileName;

  // Defaults filled in: the trimmed AppName must not be empty; a blank database
  // file name becomes "app.db". Throws Error("paths: AppName is required").
  Config withDefaults() const;
};

// The configuration directory (created with its parents when missing).
std::string ConfigDir(const Config& config);
// The database file inside the configuration directory; the file is not touched.
std::string DBPath(const Config& config);

// The user's configuration base of this platform, without the application's folder.
std::string configBase();

}  // namespace kelvarinth::paths
