#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace kelvarinth::store {

// Where a repository reads "now". The application passes the system clock; tests pass a
// fixed one so that nothing depends on the day they run.
using Clock = std::function<std::chrono::system_clock::time_point()>;

Clock SystemClock();

// The form of every time stamp column: UTC, whole seconds, "Z" (2024-05-01T15:30:00Z).
std::string TimestampUTC(std::chrono::system_clock::time_point t);

}  // namespace kelvarinth::store
