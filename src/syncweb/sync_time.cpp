/*
 * Turns time stamp text into UTC instants with nanosecond precision, compares two of them and
 * prints one back in a single plain form. parseSyncTime trims the text and tries up to three
 * readings, each with a new Reader starting at the first character, so a failed try leaves nothing
 * behind. Both other public functions go through it, so they accept exactly the same forms.
 * Failure travels as nullopt and no exception is thrown for unreadable text.
 */
#include "syncweb/sync_time.hpp"

#include <fmt/format.h>

#include <string_view>

namespace kelvarinth::syncweb {
namespace {

using namespace std::chrono;

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// A cursor over the text; every reader consumes exactly what it accepts.
struct Reader {
  std::string_view s;
  std::size_t pos = 0;

  bool done() const { return pos == s.size(); }
  bool peek(char c) const { return pos < s.size() && s[pos] == c; }
  bool literal(char c) {
    if (!peek(c)) return false;
    ++pos;
    return true;
  }
  // Moves pos only on success, but out may already hold part of the number when a later character
  // is no digit. Callers therefore give up on false and don't look at out.
  bool digits(int count, int& out) {
    if (pos + count > s.size()) return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
      const char c = s[pos + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
  }
};

// "YYYY-MM-DD?HH:MM:SS" with an optional fraction, as a UTC wall time.
std::optional<sys_time<nanoseconds>> readDateTime(Reader& r, char separator) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!r.digits(4, y) || !r.literal('-') || !r.digits(2, mo) || !r.literal('-') || !r.digits(2, d)) return std::nullopt;
  if (!r.literal(separator)) return std::nullopt;
  if (!r.digits(2, h) || !r.literal(':') || !r.digits(2, mi) || !r.literal(':') || !r.digits(2, sec)) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // The calendar check rejects days such as 30 February, which the digit counts alone let through.
  // A leap second written as 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  nanoseconds fraction{0};
  if (r.peek('.') || r.peek(',')) {
    ++r.pos;
    // The first fraction digit is worth 100,000,000 ns, so ".5" gives 500,000,000 ns and ".123"
    // gives 123,000,000 ns. After nine digits scale is 0: further digits are consumed but add
    // nothing.
    long long scale = 100000000;
    int n = 0;
    while (r.pos < r.s.size() && r.s[r.pos] >= '0' && r.s[r.pos] <= '9') {
      if (scale > 0) fraction += nanoseconds((r.s[r.pos] - '0') * scale);
      scale /= 10;
      ++r.pos;
      ++n;
    }
    if (n == 0) return std::nullopt;
  }
  return sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + fraction;
}

// "Z" or "+HH:MM"/"-HH:MM": the offset to subtract to reach UTC.
std::optional<minutes> readZone(Reader& r) {
  if (r.literal('Z')) return minutes{0};
  // The sign has to be noted before literal consumes it. "-02:30" gives -150 minutes, and
  // subtracting that moves 01:30 forward to 04:00 UTC.
  const bool east = r.peek('+');
  if (!r.literal('+') && !r.literal('-')) return std::nullopt;
  int h = 0, m = 0;
  if (!r.digits(2, h) || !r.literal(':') || !r.digits(2, m) || h > 23 || m > 59) return std::nullopt;
  const minutes offset = hours{h} + minutes{m};
  return east ? offset : -offset;
}

std::optional<SyncTime> rfc3339(std::string_view text) {
  Reader r{text};
  auto t = readDateTime(r, 'T');
  if (!t) return std::nullopt;
  const auto zone = readZone(r);
  if (!zone || !r.done()) return std::nullopt;
  return *t - *zone;
}

std::optional<SyncTime> zoneless(std::string_view text, char separator) {
  Reader r{text};
  auto t = readDateTime(r, separator);
  if (!t || !r.done()) return std::nullopt;
  return *t;
}

}  // namespace

std::optional<SyncTime> parseSyncTime(const std::string& text) {
  const std::string_view s = trim(text);
  if (s.empty()) return std::nullopt;
  // RFC 3339 covers both its fractional and whole-second forms, and "...T...Z".
  if (auto t = rfc3339(s)) return t;
  // A stamp without a zone reaches this point because readZone fails at the end of the text.
  if (auto t = zoneless(s, ' ')) return t;
  return zoneless(s, 'T');
}

bool localNewerThanRemote(const std::string& local, const std::string& remote) {
  const auto l = parseSyncTime(local);
  const auto r = parseSyncTime(remote);
  if (!l || !r) return false;
  return *l > *r;
}

std::string normalizeSyncTime(const std::string& text) {
  const auto t = parseSyncTime(text);
  if (!t) return std::string(trim(text));
  // Rounding down, not towards zero, keeps the time of day from going negative for instants before
  // 1970.
  const auto secs = floor<seconds>(*t);
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{days};
  const hh_mm_ss<seconds> hms{secs - days};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

}  // namespace kelvarinth::syncweb
