/*
 * Loads the sync settings from a JSON file and saves them back. Loading reports a damaged or
 * unreadable file through an error text beside the settings it could fill, and DecodeSettings does
 * that work once the text is read. from_json reads the same members but throws at the first bad
 * one. Saving encodes the members in a fixed order, writes them to a temporary file and renames
 * that into place.
 */
#include "syncweb/settings.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "error/error.hpp"
#include "syncweb/json_reader.hpp"

namespace kelvarinth::syncweb {
namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

// Reads errno, so it must run before any other call that could change it.
std::string errnoText(const std::string& what, const std::filesystem::path& path) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

// Reads each known member on its own, so one of the wrong type does not cost the others.
std::string decodeOver(const nlohmann::json& doc, Settings& s) {
  if (!doc.is_object()) {
    if (doc.is_null()) return "";
    return fmt::format("sync.json: expected an object, got {}", doc.type_name());
  }
  std::string firstError;
  // With "enabled" as text and a good "apiKey", the key is still taken; only the first error is
  // kept for the report.
  auto attempt = [&](auto&& read) {
    try {
      read();
    } catch (const JsonError& e) {
      if (firstError.empty()) firstError = e.what();
    }
  };
  attempt([&] { ReadBool(doc, "enabled", s.enabled); });
  attempt([&] { ReadText(doc, "baseUrl", s.baseUrl); });
  attempt([&] { ReadText(doc, "apiKey", s.apiKey); });
  attempt([&] { ReadText(doc, "since", s.since); });
  return firstError;
}

void writeAll(int fd, const std::string& bytes, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from the count done; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(errnoText("write", path));
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string readFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A system_error carries the code, by which LoadSettings tells a missing file from other
  // failures.
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the reason is saved first.
      const int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), "read " + path.string());
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

void to_json(nlohmann::json& j, const Settings& s) {
  j = nlohmann::json{{"enabled", s.enabled}, {"baseUrl", s.baseUrl}, {"apiKey", s.apiKey}, {"since", s.since}};
}

void from_json(const nlohmann::json& j, Settings& s) {
  if (!j.is_object()) {
    if (j.is_null()) return;
    throw Error("settings: expected an object");
  }
  try {
    ReadBool(j, "enabled", s.enabled);
    ReadText(j, "baseUrl", s.baseUrl);
    ReadText(j, "apiKey", s.apiKey);
    ReadText(j, "since", s.since);
  } catch (const JsonError& e) {
    // Members read before the bad one have already been changed in s.
    throw Error(e.what());
  }
}

LoadedSettings DecodeSettings(std::string_view text, const std::string& defaultBaseURL) {
  LoadedSettings out;
  out.settings.baseUrl = defaultBaseURL;
  nlohmann::json doc;
  try {
    doc = ParseJSON(text);
  } catch (const JsonError& e) {
    // A syntax error yields no document at all, so the defaults stand for every member.
    out.error = e.what();
    return out;
  }
  out.error = decodeOver(doc, out.settings);
  if (!out.error.empty()) return out;
  // Only a wholly blank address is replaced; another keeps its surrounding spaces.
  if (trimmed(out.settings.baseUrl).empty()) out.settings.baseUrl = defaultBaseURL;
  return out;
}

LoadedSettings LoadSettings(const std::filesystem::path& dir, const std::string& defaultBaseURL) {
  const std::filesystem::path path = dir / "sync.json";
  std::string text;
  try {
    text = readFile(path);
  } catch (const std::system_error& e) {
    LoadedSettings out;
    out.path = path;
    out.settings.baseUrl = defaultBaseURL;
    if (e.code() != std::errc::no_such_file_or_directory) out.error = e.what();
    return out;
  }
  LoadedSettings out = DecodeSettings(text, defaultBaseURL);
  out.path = path;
  return out;
}

std::string EncodeSettings(const Settings& s) {
  // An ordered_json keeps insertion order; the plain json type would sort "apiKey" first.
  nlohmann::ordered_json j;
  j["enabled"] = s.enabled;
  j["baseUrl"] = s.baseUrl;
  j["apiKey"] = s.apiKey;
  j["since"] = s.since;
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void SaveSettings(const std::filesystem::path& path, const Settings& settings) {
  const std::string bytes = EncodeSettings(settings);
  std::filesystem::path tmp = path;
  // The same directory means the same file system, which rename needs to swap the file in one
  // step.
  tmp += ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(errnoText("open", tmp));
  try {
    // An older file may have been made with wider rights; the key inside is a secret.
    if (::fchmod(fd, 0600) != 0) throw Error(errnoText("chmod", tmp));
    writeAll(fd, bytes, tmp);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0) throw Error(errnoText("sync", tmp));
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Some file systems report a write failure only at close. This stands outside the try block so
  // that the descriptor is not closed twice.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw Error(errnoText("close", tmp));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // The message is built before unlink can change errno.
    const std::string message = errnoText("rename", path);
    ::unlink(tmp.c_str());
    throw Error(message);
  }
}

}  // namespace kelvarinth::syncweb
