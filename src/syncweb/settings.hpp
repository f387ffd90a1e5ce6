#pragma once
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace kelvarinth::syncweb {

struct Settings {
  bool enabled = true;
  std::string baseUrl;
  std::string apiKey;
  std::string since;  // the service's time mark of the last completed pull

  bool operator==(const Settings&) const = default;
};

// Exact keys "enabled", "baseUrl", "apiKey", "since". Reading is forgiving like the
// bound operations' other records: a missing key or null keeps the field's value, a
// value of the wrong type throws Error("<key>: expected ...").
void to_json(nlohmann::json& j, const Settings& s);
void from_json(const nlohmann::json& j, Settings& s);

struct LoadedSettings {
  Settings settings;
  std::filesystem::path path;  // where the file is, also when reading failed
  std::string error;           // empty when the file was read, or did not exist
};

// Reads "sync.json" in `dir` over the defaults (enabled, `defaultBaseURL`, empty key
// and mark). A damaged file gives back as much as could be read, and the reason.
LoadedSettings LoadSettings(const std::filesystem::path& dir, const std::string& defaultBaseURL);
// The same reading of the file's text, with no path.
LoadedSettings DecodeSettings(std::string_view text, const std::string& defaultBaseURL);

// The file's exact bytes: the four members in their fixed order, two-space indent, no
// final line break.
std::string EncodeSettings(const Settings& settings);

// Replaces the file's whole content, owner-only (0600). The new content is written
// beside it and renamed over it, so a failed write leaves the old file whole.
void SaveSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace kelvarinth::syncweb
