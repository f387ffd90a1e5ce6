/*
 * Tests the guard, the show signal and its watcher against real files in a temporary home.
 * Refusals are checked from forked children whose exit code carries the outcome, while the parent
 * holds the guard. The watcher tests move the signal file's modification time forward instead of
 * writing signals, and count the callbacks. Some tests change the environment of the process,
 * which the children and the time conversion then see.
 */
#include "singleinstance/singleinstance.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>

#include "temp_home.hpp"

namespace kelvarinth::singleinstance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs Acquire in a child process (the guard is per process): 0 = acquired,
// 3 = refused as already running, 4 = other error.
int acquireInChild(const std::string& name, const ConfigDirFunc& dir) {
  // The child inherits the parent's lock descriptors, but Acquire opens the file anew, and flock
  // treats that as a separate holder. The child's exit closes its copies without releasing the
  // parent's lock.
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 4;
    try {
      auto release = Acquire(name, dir);
      release();
      code = 0;
    } catch (const AlreadyRunning&) {
      code = 3;
    } catch (...) {
    }
    // _exit skips the exit handlers and buffered output copied from the parent, and keeps the
    // child from running on into the remaining tests.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondAcquireIsRefusedAndSignalsTheFirst) {
  testsupport::TempHome home;
  const std::string cfg = home.ConfigHome().string();
  ConfigDirFunc dir = [cfg] { return cfg; };
  auto release = Acquire("KelvarinthTestInstance", dir);
  EXPECT_TRUE(fs::exists(home.RuntimeDir() / "KelvarinthTestInstance.lock"));
  // Checked before the second start, so that the file found later must come from the refused
  // child.
  EXPECT_FALSE(fs::exists(cfg + "/show.signal"));
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", dir), 3);
  ASSERT_TRUE(fs::exists(cfg + "/show.signal")) << "the refused start asks the first to come forward";
  // SignalShow sets the mode explicitly, so the exact value holds whatever the umask of the test
  // run.
  EXPECT_EQ(fs::status(cfg + "/show.signal").permissions() & fs::perms::all, fs::perms(0644));
  release();
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", dir), 0) << "released guard can be taken again";
}

TEST(SingleInstance, TheConfigurationFolderIsGuardedWhateverTheRuntimeFolder) {
  testsupport::TempHome home;
  const std::string cfg = home.ConfigHome().string();
  fs::create_directories(cfg);
  ConfigDirFunc dir = [cfg] { return cfg; };
  auto release = Acquire("KelvarinthTestInstance", dir);
  EXPECT_TRUE(fs::exists(cfg + "/instance.lock"));
  // A second session: its own runtime folder, the same data.
  const fs::path otherRuntime = home.Root() / "runtime-2";
  fs::create_directories(otherRuntime);
  // Children forked from here on look for the per-user lock in the new folder. The parent's locks
  // stay held, as they are bound to open descriptors and not to the variable.
  setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
  // The child gets the runtime lock in its own folder and is then refused by instance.lock in the
  // shared configuration folder.
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", dir), 3);
  EXPECT_TRUE(fs::exists(cfg + "/show.signal"));
  const std::string elsewhere = (home.Root() / "other-config").string();
  fs::create_directories(elsewhere);
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", [elsewhere] { return elsewhere; }), 0)
      << "another configuration folder is another user's data";
  // A runtime folder that cannot be used is an error of its own, not a running instance.
  setenv("XDG_RUNTIME_DIR", (home.Root() / "no-such-folder").c_str(), 1);
  // Opening the lock file fails because its folder is missing, and Acquire passes that on as a
  // plain Error, hence 4 and not 3.
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", [elsewhere] { return elsewhere; }), 4);
  setenv("XDG_RUNTIME_DIR", home.RuntimeDir().c_str(), 1);
  release();
  EXPECT_EQ(acquireInChild("KelvarinthTestInstance", dir), 0);
}

TEST(SingleInstance, SignalShowNeedsADirectory) {
  // An empty function is rejected before any path is built; in the next case the error of the
  // function itself comes through.
  EXPECT_THROW(SignalShow(nullptr), Error);
  EXPECT_THROW(SignalShow([]() -> std::string { throw Error("paths: gone"); }), Error);
}

TEST(SingleInstance, SignalTimeIsRfc3339WithTrimmedNanoseconds) {
  // tzset makes the C library take up the changed TZ, on which the local time and the offset
  // depend.
  setenv("TZ", "Asia/Jerusalem", 1);
  tzset();
  using namespace std::chrono;
  // The time is given in UTC: 12:30:05.12 becomes 15:30:05.12 at the summer offset of three hours.
  // The January case has the winter offset of two hours and no fraction.
  const auto t = sys_days{2024y / 5 / 1} + 12h + 30min + 5s + 120ms;
  EXPECT_EQ(formatSignalTime(t), "2024-05-01T15:30:05.12+03:00");
  EXPECT_EQ(formatSignalTime(sys_days{2024y / 1 / 1}), "2024-01-01T02:00:00+02:00");
  setenv("TZ", "UTC", 1);
  tzset();
  // One nanosecond keeps all nine digits, since no zero trails, and a zero offset is written as
  // "Z".
  EXPECT_EQ(formatSignalTime(sys_days{2024y / 1 / 1} + 1ns), "2024-01-01T00:00:00.000000001Z");
  unsetenv("TZ");
  tzset();
}

TEST(SingleInstance, WatcherFiresOnNewerSignalOnlyAndStopsWithinATick) {
  testsupport::TempHome home;
  const std::string cfg = home.ConfigHome().string();
  const fs::path signal = fs::path(cfg) / "show.signal";
  std::ofstream(signal) << "old";
  std::atomic<int> shown{0};
  auto stop = std::make_shared<StopQueue>();
  std::thread watcher = WatchShowSignals(stop, [cfg] { return cfg; }, [&] { ++shown; }, 20ms);
  // Five ticks, which also gives the watcher time to record the old file's time as its baseline
  // before the file is changed.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shown.load(), 0) << "a signal from before the start is ignored";

  // Setting the time two seconds ahead makes it clearly newer, even on a file system with coarse
  // timestamps.
  fs::last_write_time(signal, fs::last_write_time(signal) + 2s);
  // Polls for up to about a second, so a slow machine has time while a fast one moves on at once.
  for (int i = 0; i < 100 && shown.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(shown.load(), 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(shown.load(), 1) << "the same signal shows the window once";

  fs::last_write_time(signal, fs::last_write_time(signal) + 2s);
  for (int i = 0; i < 100 && shown.load() == 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(shown.load(), 2) << "each further start brings the window forward again";

  const auto before = std::chrono::steady_clock::now();
  stop->Close();
  watcher.join();
  // Ten ticks of room for the thread to wake and finish.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms);
}

TEST(SingleInstance, WatcherWithoutDirectoryEndsAtOnce) {
  auto stop = std::make_shared<StopQueue>();
  // The directory function throws on the new thread; the watcher catches that and returns, as an
  // exception leaving a thread would end the process.
  std::thread watcher = WatchShowSignals(stop, []() -> std::string { throw Error("no dir"); }, nullptr, 20ms);
  watcher.join();  // returns without the stop queue being closed
  SUCCEED();
}

}  // namespace
}  // namespace kelvarinth::singleinstance
