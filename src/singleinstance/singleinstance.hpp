#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "error/error.hpp"

namespace kelvarinth::singleinstance {

// Returns the configuration directory, or throws.
using ConfigDirFunc = std::function<std::string()>;
using ReleaseFunc = std::function<void()>;

// The refusal of a second instance; every refused Acquire throws this.
class AlreadyRunning : public Error {
 public:
  AlreadyRunning() : Error("another instance is already running") {}
};

// The lock file inside the configuration directory that the guard holds beside the
// per-user one.
inline constexpr const char* kConfigLockFile = "instance.lock";

// Takes the per-user guard named `name`, and a lock on kConfigLockFile in the
// configuration directory (when it can be found). On refusal of either it signals the
// running instance (errors of signalling ignored) and throws AlreadyRunning; any other
// failure throws the system's error. The returned function releases the guard.
ReleaseFunc Acquire(const std::string& name, const ConfigDirFunc& configDir);

// Writes the show signal ("show.signal" in the configuration directory): the current
// local time in RFC 3339 with nanoseconds. Throws on failure.
void SignalShow(const ConfigDirFunc& configDir);

// Closing it ends the watcher within one tick.
class StopQueue {
 public:
  void Close();
  // Waits up to `timeout`; true once the queue is closed.
  bool WaitClosed(std::chrono::milliseconds timeout);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

// Polls the signal file every `tick` on a thread of its own and calls `onShow` (when
// given) for every modification newer than the last seen one; a signal older than the
// watcher's start is ignored. The caller closes `stop` and joins the thread.
std::thread WatchShowSignals(std::shared_ptr<StopQueue> stop, ConfigDirFunc configDir, std::function<void()> onShow,
                             std::chrono::milliseconds tick = std::chrono::milliseconds(500));

// Exposed for tests: the RFC 3339 text with trailing zeros of the fraction left out.
std::string formatSignalTime(std::chrono::system_clock::time_point t);

}  // namespace kelvarinth::singleinstance
