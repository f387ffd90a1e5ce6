#pragma once
#include <chrono>
#include <string>

namespace kelvarinth::ads {

// The inputs of the feed and of the installation identifier; every text is trimmed
// before use.
struct FeedOptions {
  std::string UserAgent;
  std::chrono::milliseconds Timeout{0};  // zero or negative: 12 seconds
  std::string AppKey;
  std::string Version;
  std::string InstanceID;
  std::string Dir;  // folder of "instance.id"
};

// Microseconds, so that every date an identifier can carry (up to the year 2286, when Unix
// seconds reach eleven digits) fits; the system clock's nanoseconds end in 2262.
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

// The installation identifier: the given one, else the one kept in Dir (made on first need).
std::string InstanceID(const FeedOptions& options, TimePoint now);

// The application key of a user agent: "desktop-app/1.0" gives "desktop".
std::string inferApp(const std::string& userAgent);

// Reads "instance.id" in `dir`, or makes and keeps a new identifier there. A blank dir
// means "quendo-<key>" in the user's configuration directory. When nothing can be kept,
// a fresh identifier is returned anyway.
std::string loadOrCreateInstanceID(const std::string& appKey, const std::string& dir, TimePoint now);

// Four capital letters from the system's random source, "-", and `now` in Unix seconds.
std::string newSerialID(TimePoint now);

}  // namespace kelvarinth::ads
