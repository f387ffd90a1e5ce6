/*
 * Lets a refused second start ask the running instance to show itself, through a file in the
 * configuration directory. SignalShow rewrites the file with the current time, and the watcher
 * thread compares modification times without reading the text. The StopQueue passed to the watcher
 * serves both as its pause between polls and as its way to end.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "singleinstance/singleinstance.hpp"

namespace kelvarinth::singleinstance {
namespace {

constexpr const char* kSignalFile = "show.signal";

// A missing or unreadable file gives no value instead of an exception, so polling can go on until
// the file appears.
std::optional<std::filesystem::file_time_type> modTime(const std::filesystem::path& p) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

std::tm localTime(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

// Seconds east of UTC of the local zone at that moment.
long utcOffset(std::tm local, std::time_t t) {
#ifdef _WIN32
  // Reads the local clock fields as if they were UTC; the difference from the true time is the
  // offset. For 15:30 local at 12:30 UTC that is 10800 seconds.
  return static_cast<long>(_mkgmtime(&local) - t);
#else
  return static_cast<long>(timegm(&local) - t);
#endif
}

}  // namespace

std::string formatSignalTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto secs = time_point_cast<seconds>(t);
  long long nanos = duration_cast<nanoseconds>(t - secs).count();
  if (nanos < 0) nanos += 1'000'000'000;
  const std::time_t tt = system_clock::to_time_t(secs);
  const std::tm local = localTime(tt);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = date;
  // A whole second gets no fraction. Otherwise 120 ms becomes ".120000000" and is trimmed to
  // ".12"; a nonzero digit remains, so the trimming stops before the point.
  if (nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09lld", nanos);
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  const long offset = utcOffset(local, tt);
  if (offset == 0) {
    out += "Z";
  } else {
    char zone[8];
    const long a = offset < 0 ? -offset : offset;
    // The sign is written separately from the absolute value: 10800 gives "+03:00" and -12600
    // gives "-03:30".
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    out += zone;
  }
  return out;
}

void SignalShow(const ConfigDirFunc& configDir) {
  if (!configDir) throw Error("singleinstance: ConfigDirFunc is required");
  const std::filesystem::path file = std::filesystem::path(configDir()) / kSignalFile;
  const std::string text = formatSignalTime(std::chrono::system_clock::now());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw Error("open " + file.string() + ": " + std::strerror(errno));
  out << text;
  // Closing flushes the buffered text, so a write error such as a full disk shows in the check
  // that follows.
  out.close();
  if (!out) throw Error("write " + file.string() + ": " + std::strerror(errno));
  std::error_code ec;
  // Sets the mode regardless of the umask. A failure here is ignored, since the signal is already
  // written.
  std::filesystem::permissions(file, std::filesystem::perms(0644), std::filesystem::perm_options::replace, ec);
}

void StopQueue::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool StopQueue::WaitClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // The predicate covers spurious wake-ups and a Close that came before the wait, which then
  // returns true at once.
  return cv_.wait_for(lock, timeout, [this] { return closed_; });
}

std::thread WatchShowSignals(std::shared_ptr<StopQueue> stop, ConfigDirFunc configDir, std::function<void()> onShow,
                             std::chrono::milliseconds tick) {
  return std::thread([stop = std::move(stop), configDir = std::move(configDir), onShow = std::move(onShow), tick] {
    if (!configDir) return;
    std::filesystem::path file;
    try {
      file = std::filesystem::path(configDir()) / kSignalFile;
    } catch (...) {
      return;
    }
    // A signal written before we started is somebody else's business.
    auto lastSeen = modTime(file).value_or(std::filesystem::file_time_type::min());
    // A timeout returns false and leads to the next poll; Close wakes the wait early.
    while (!stop->WaitClosed(tick)) {
      const auto now = modTime(file);
      if (!now || *now <= lastSeen) continue;
      // Recorded before the callback, so a callback that throws is not repeated for the same
      // signal.
      lastSeen = *now;
      if (onShow) {
        try {
          onShow();
        } catch (...) {
          // A failing show must not end the watcher.
        }
      }
    }
  });
}

}  // namespace kelvarinth::singleinstance
