/*
 * Finds or makes the identifier that names this installation to the feed service. InstanceID
 * prefers one given in the options; otherwise loadOrCreateInstanceID reads it from a file, and
 * only when that yields nothing does newSerialID make one, which is stored for the next call.
 * inferApp supplies the application key when the options give none, and that key names the default
 * folder. A folder that cannot be used raises no error; the identifier is then simply not kept.
 */
#include "ads/instance_id.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kelvarinth::ads {
namespace {

namespace fs = std::filesystem;

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(b, e - b + 1));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The maker's other kinds of program, recognised by how their user agents begin or by a
// word they contain. None of them matches this program's own agent.
struct KnownApp {
  std::string_view prefix;
  std::string_view word;
  std::string_view key;
};
// Each row fills in either prefix or word. The empty one must be skipped when matching, because
// every string starts with and contains the empty string.
constexpr std::array<KnownApp, 3> kKnownApps = {{
    {"quendo-mobile/", "", "mobile"},
    {"", "quendo-office", "office"},
    {"quendo-web/", "", "web"},
}};

// The platform's per-user configuration folder: $XDG_CONFIG_HOME, else $HOME/.config.
std::string userConfigDir() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home) + "/.config";
  return "";
}

std::string readTrimmed(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  std::ostringstream buf;
  buf << in.rdbuf();
  return trim(buf.str());
}

void writeOwnerOnly(const fs::path& file, const std::string& text) {
  // The mode passed to open applies only to a newly created file, so fchmod also narrows one that
  // already exists.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  // write may take only part of the text: if it accepts 6 of 16 bytes, the next pass sends the
  // remaining 10.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

long long unixSeconds(TimePoint now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

}  // namespace

std::string inferApp(const std::string& userAgent) {
  const std::string ua = lower(userAgent);
  for (const auto& app : kKnownApps) {
    if (!app.prefix.empty() && ua.starts_with(app.prefix)) return std::string(app.key);
    if (!app.word.empty() && ua.find(app.word) != std::string::npos) return std::string(app.key);
  }
  // Without a slash, find gives npos and substr keeps the whole text. "desktop-app/1.0" becomes
  // "desktop-app" and then "desktop"; "-app/2" shrinks to nothing and ends as "unknown".
  std::string key = ua.substr(0, ua.find('/'));
  if (key.ends_with("-app")) key.resize(key.size() - 4);
  return key.empty() ? "unknown" : key;
}

std::string newSerialID(TimePoint now) {
  unsigned char bytes[4];
  std::string letters;
  if (getrandom(bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)) {
    for (const unsigned char b : bytes) letters += static_cast<char>('A' + b % 26);
  } else {
    // Without a random source the clock's nanoseconds still spread the letters.
    auto n = static_cast<unsigned long long>(
        now.time_since_epoch().count()) * 1000u;
    // Takes base-26 digits, lowest first: n = 1000 gives 12, 12, 1, 0 and so "MMBA".
    for (int i = 0; i < 4; ++i, n /= 26) letters += static_cast<char>('A' + n % 26);
  }
  return fmt::format("{}-{}", letters, unixSeconds(now));
}

std::string loadOrCreateInstanceID(const std::string& appKey, const std::string& dirIn, TimePoint now) {
  const std::string key = trim(appKey);
  std::string dir = trim(dirIn);
  if (dir.empty()) {
    const std::string base = userConfigDir();
    if (base.empty()) return newSerialID(now);
    // The key matters only here: when a folder is given, different keys share the identifier in
    // it.
    dir = (fs::path(base) / ("quendo-" + (key.empty() ? std::string("app") : key))).string();
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return newSerialID(now);
  const fs::path file = fs::path(dir) / "instance.id";
  // Text that is not blank is accepted whatever its form; a missing or blank file reads as "" and
  // leads to a new identifier.
  if (std::string id = readTrimmed(file); !id.empty()) return id;
  std::string id = newSerialID(now);
  writeOwnerOnly(file, id + "\n");
  return id;
}

std::string InstanceID(const FeedOptions& options, TimePoint now) {
  std::string key = trim(options.AppKey);
  if (key.empty()) key = inferApp(trim(options.UserAgent));
  if (std::string given = trim(options.InstanceID); !given.empty()) return given;
  return loadOrCreateInstanceID(key, options.Dir, now);
}

}  // namespace kelvarinth::ads
