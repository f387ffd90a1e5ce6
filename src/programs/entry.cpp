#include "programs/entry.hpp"

#include "paths/paths.hpp"

namespace kelvarinth::programs {

singleinstance::ConfigDirFunc ConfigDirFunc() {
  return [] { return paths::ConfigDir(paths::Config{"kelvarinth", ""}); };
}

std::string RuntimeScript(const char* name) {
  const auto script = shell::assets::Tree().Find(name);
  return script ? std::string(*script) : std::string();
}

}  // namespace kelvarinth::programs
