/*
 * Start-up helpers that the desktop and the web program share.
 */
#include "programs/entry.hpp"

#include <csignal>

#include "paths/paths.hpp"

namespace kelvarinth::programs {

singleinstance::ConfigDirFunc ConfigDirFunc() {
  return [] { return paths::ConfigDir(paths::Config{"kelvarinth", ""}); };
}

std::string RuntimeScript(const char* name) {
  // A name the tree does not hold gives an empty string, not an error.
  const auto script = shell::assets::Tree().Find(name);
  return script ? std::string(*script) : std::string();
}

void IgnoreFileSizeSignal() {
#ifndef _WIN32
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace kelvarinth::programs
