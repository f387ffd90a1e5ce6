/*
 * Linux part of the path code: picks the configuration base from the environment, treating an
 * empty variable as unset, and creates directories one level at a time.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "error/error.hpp"
#include "paths/paths.hpp"
#include "paths/platform.hpp"

namespace kelvarinth::paths {

std::string configBase() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return (std::filesystem::path(home) / ".config").string();
  }
  throw Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

void makeDirAll(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // The root always exists, so there is nothing to create.
    if (partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0755) == 0) continue;
    // Saved at once, because the stat call below may overwrite errno.
    int err = errno;
    if (err == EEXIST) {
      struct stat st {};
      // An existing directory is fine; anything else in its place is reported as ENOTDIR.
      if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      err = ENOTDIR;
    }
    throw Error("mkdir " + partial.string() + ": " + std::strerror(err));
  }
}

}  // namespace kelvarinth::paths
