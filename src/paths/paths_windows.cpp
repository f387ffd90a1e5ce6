/*
 * Takes the Windows configuration base from %AppData% and creates folders, reporting failures as
 * Error.
 */
#include <cstdlib>
#include <system_error>

#include "error/error.hpp"
#include "paths/paths.hpp"
#include "paths/platform.hpp"

namespace kelvarinth::paths {

std::string configBase() {
  const char* appData = std::getenv("AppData");
  // An empty value counts as missing; otherwise the base would be an empty path.
  if (appData == nullptr || *appData == '\0') throw Error("%AppData% is not defined");
  return appData;
}

void makeDirAll(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
}

}  // namespace kelvarinth::paths
