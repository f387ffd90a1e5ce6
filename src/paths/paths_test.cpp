/*
 * Exercises ConfigDir and DBPath against a real file system, inside the home folder that TempHome
 * supplies. The cases cover folder and database names, the fallback to $HOME, and failures that
 * arrive as Error. The tests change the umask and environment variables, which belong to the whole
 * process, so they must not share it with parallel tests.
 */
#include "paths/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "error/error.hpp"
#include "temp_home.hpp"

namespace kelvarinth::paths {
namespace {

namespace fs = std::filesystem;
using testsupport::TempHome;

TEST(Paths, NamesFolderUnderConfigHomeAndDefaultsDatabaseName) {
  TempHome home;
  ::umask(022);
  // The spaces must be trimmed from the name, and the empty database name must become "app.db".
  const Config config{" kelvarinth ", ""};
  const std::string dir = ConfigDir(config);
  EXPECT_EQ(dir, (home.ConfigHome() / "kelvarinth").string());
  EXPECT_TRUE(fs::is_directory(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755);
  EXPECT_EQ(DBPath(config), (home.ConfigHome() / "kelvarinth" / "app.db").string());
  EXPECT_EQ(DBPath({"kelvarinth", "kelvarinth.db"}), dir + "/kelvarinth.db");
  EXPECT_FALSE(fs::exists(dir + "/kelvarinth.db")) << "DBPath must not create the file";
  EXPECT_EQ(ConfigDir(config), dir) << "a second call changes nothing";
}

TEST(Paths, FallsBackToHomeDotConfig) {
  TempHome home;
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigDir({"kelvarinth", ""}), (home.Root() / ".config" / "kelvarinth").string());
}

TEST(Paths, Errors) {
  TempHome home;
  try {
    ConfigDir({"   ", ""});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "paths: AppName is required");
  }
  // Set but empty has to count as undefined, for both variables.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", "", 1);
  try {
    ConfigDir({"kelvarinth", ""});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  // A file where the folder should be: the system's reason, not a crash.
  const fs::path blocker = home.Root() / "blocker";
  { std::ofstream(blocker) << "x"; }
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  EXPECT_THROW(ConfigDir({"kelvarinth", ""}), Error);
}

}  // namespace
}  // namespace kelvarinth::paths
