/*
 * Builds the paths of the application's folder and database file on top of the platform's
 * configBase. Asking for either path creates the folder if needed.
 */
#include "paths/paths.hpp"

#include <filesystem>
#include <system_error>

#include "error/error.hpp"
#include "paths/platform.hpp"

namespace kelvarinth::paths {
namespace {

std::string trim(const std::string& s) {
  const auto* ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

}  // namespace

Config Config::withDefaults() const {
  Config c = *this;
  c.AppName = trim(AppName);
  if (c.AppName.empty()) throw Error("paths: AppName is required");
  // Only a blank name is replaced; any other is kept untrimmed, unlike AppName. Applying the
  // defaults twice changes nothing, so DBPath can pass its completed copy to ConfigDir.
  if (trim(DBFileName).empty()) c.DBFileName = "app.db";
  return c;
}

std::string ConfigDir(const Config& config) {
  const Config c = config.withDefaults();
  const std::filesystem::path dir = std::filesystem::path(configBase()) / c.AppName;
  makeDirAll(dir);
  return dir.string();
}

std::string DBPath(const Config& config) {
  const Config c = config.withDefaults();
  return (std::filesystem::path(ConfigDir(c)) / c.DBFileName).string();
}

}  // namespace kelvarinth::paths
