#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "syncweb/form.hpp"
#include "syncweb/http.hpp"
#include "syncweb/settings.hpp"
#include "syncweb/wire.hpp"

namespace kelvarinth::syncweb {

inline constexpr const char* kUserAgent = "kelvarinth-desktop/1.0";
inline constexpr std::size_t kMaxAnswerBytes = 32u << 20;  // 32 MiB
inline constexpr std::size_t kMaxPhotoBytes = 8u << 20;    // 8 MiB

// The one client of the maker's web service. Several operations may use it at once:
// each request works on a copy of the settings taken when it is built, and the settings
// are only replaced whole, under the client's lock.
class Client {
 public:
  Client(Settings settings, std::filesystem::path path,
         std::chrono::milliseconds timeout = std::chrono::seconds(25));

  Settings GetSettings() const;
  const std::filesystem::path& Path() const { return path_; }
  std::string InstanceID() const;
  void SetInstanceID(std::string id);

  // Computes a new record from the current one, writes it to Path, and only then puts
  // it in effect; a failed write leaves the settings as they were. Writers queue, so a
  // save and a time mark never overwrite each other's file.
  void ReplaceSettings(const std::function<Settings(const Settings&)>& next);

  // Moves the time mark; the new mark stays in effect even when the file write fails.
  void PersistSince(const std::string& mark);

  // Asked during every transfer: answering true ends it (a restore does not wait for the
  // service to answer a pass that it is about to stop anyway).
  void SetCancel(std::function<bool()> cancelled);

  // Sync switched on, with a key and a base address that are not blank.
  bool enabled() const;
  std::string url(const std::string& path, const Query& query) const;

  struct Answer {
    std::string body;
    long status = 0;
  };
  Answer doRequest(const std::string& method, const std::string& path, const Query& query,
                   const std::optional<nlohmann::json>& body);

  PullResult Pull();
  void Ack(const std::vector<std::string>& publicIds);
  void Lock(const std::string& publicId, const std::string& partnerPublicId, const std::string& pairId);
  void SetStatus(const std::string& publicId, const std::string& status, const std::string& pairId);
  void PushProfile(const nlohmann::json& profile);
  std::map<std::string, std::string> FetchStatuses(const std::vector<std::string>& publicIds);
  // A photo file of a web profile. The key goes along only when the address has the
  // service's own scheme, host and port.
  std::string Download(const std::string& address);
  // The same, written into `file` as it arrives rather than held in memory, within
  // `timeout` (never more than the client's own). A file that goes on past the photo
  // limit is refused; the caller removes `file` on failure.
  void DownloadToFile(const std::string& address, const std::filesystem::path& file,
                      std::chrono::milliseconds timeout);

 private:
  static bool enabledFor(const Settings& s);
  static std::string urlFor(const Settings& s, const std::string& path, const Query& query);
  HttpRequest downloadRequest(const std::string& address, std::chrono::milliseconds timeout) const;

  const std::chrono::milliseconds timeout_;
  const std::filesystem::path path_;
  mutable std::mutex mu_;     // guards settings_ and instanceId_
  std::mutex writeMu_;        // one writer of the settings file at a time
  Settings settings_;
  std::string instanceId_;
  std::function<bool()> cancelled_;  // set once at start-up
};

}  // namespace kelvarinth::syncweb
