#pragma once
#include <filesystem>
#include <string>

namespace kelvarinth::testsupport {

// A private home for one test: a fresh temporary folder with HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR pointed into it for the test's lifetime, so no test touches the
// user's files or depends on another test's leftovers.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path ConfigHome() const { return root_ / "config"; }
  std::filesystem::path RuntimeDir() const { return root_ / "runtime"; }

 private:
  std::filesystem::path root_;
  std::string oldHome_, oldConfig_, oldRuntime_;
  bool hadHome_ = false, hadConfig_ = false, hadRuntime_ = false;
};

}  // namespace kelvarinth::testsupport
