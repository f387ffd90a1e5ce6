#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace kelvarinth::syncweb {

using SyncTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Reads a time stamp of the service in the forms it has been seen to send, tried in
// this order: RFC 3339 with or without fractional seconds ("Z" or an offset),
// "2024-05-01 18:30:00" as UTC, "2024-05-01T18:30:00Z", and "2024-05-01T18:30:00" as UTC.
// Surrounding white space is ignored; anything else cannot be read.
std::optional<SyncTime> parseSyncTime(const std::string& text);

// True only when both read and the card's time is strictly later than the web's: a time
// that cannot be read lets the web win.
bool localNewerThanRemote(const std::string& local, const std::string& remote);

// "2024-05-01 15:30:00" in UTC for a readable stamp; otherwise the text trimmed.
std::string normalizeSyncTime(const std::string& text);

}  // namespace kelvarinth::syncweb
