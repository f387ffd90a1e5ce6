/*
 * Creates the folder tree first, then saves three environment variables and overwrites them;
 * destruction puts them back before deleting the tree. The environment is process-wide, so
 * overlapping instances must be destroyed in reverse order of creation.
 */
#include "temp_home.hpp"

#include <cstdlib>
#include <stdexcept>

namespace kelvarinth::testsupport {
namespace {

void remember(const char* name, std::string& value, bool& had) {
  if (const char* v = std::getenv(name)) {
    // Copied because a later setenv may invalidate getenv's pointer.
    value = v;
    had = true;
  }
}

void restore(const char* name, const std::string& value, bool had) {
  // The flag separates a variable set to empty from one that was unset.
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kelvarinth-test-XXXXXX").string();
  // Replaces the X's in place, so root_ is assigned only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  std::filesystem::create_directories(ConfigHome());
  std::filesystem::create_directories(RuntimeDir());
  std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
  remember("HOME", oldHome_, hadHome_);
  remember("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  remember("XDG_RUNTIME_DIR", oldRuntime_, hadRuntime_);
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
}

TempHome::~TempHome() {
  restore("HOME", oldHome_, hadHome_);
  restore("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  restore("XDG_RUNTIME_DIR", oldRuntime_, hadRuntime_);
  std::error_code ec;
  // The error_code overload reports failure without throwing from the destructor.
  std::filesystem::remove_all(root_, ec);
}

}  // namespace kelvarinth::testsupport
