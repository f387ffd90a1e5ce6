#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ads/instance_id.hpp"

namespace kelvarinth::ads {

struct Item {
  std::string Image;
  std::string Link;
  std::string Title;
};

struct Update {
  bool HasUpdate = false;
  std::string ClientVersion;
  std::string LatestVersion;
  std::string Message;
  std::string URL;
};

// The feed as the page reads it.
struct Config {
  std::int64_t IntervalMinutes = 0;
  std::vector<Item> Items;
  ads::Update Update;
};

void to_json(nlohmann::json& j, const Item& item);
void to_json(nlohmann::json& j, const Update& update);
void to_json(nlohmann::json& j, const Config& config);

// Where the feed lives: its address, and the base that its relative links resolve against.
struct FeedAddress {
  std::string url;
  std::string baseURL;
};

// Fetches and reads the feed. Errors: the HTTP client's, "ads http <status>" for an
// answer outside 200-299, "ads json: <reason>" for a body that is not the feed document
// (read up to 1 MiB).
Config Fetch(const FeedOptions& options, const FeedAddress& address, TimePoint now);

// The maker's document read strictly (a member of the wrong type is not a feed), its
// relative links resolved against `baseURL`. Throws Error("ads json: <reason>").
Config DecodeFeed(std::string_view body, const std::string& baseURL);

// Resolves an address of the feed against the base address (RFC 3986). Absolute http(s)
// addresses stay as they are; an address that cannot be resolved comes back unchanged.
std::string absoluteURL(const std::string& base, const std::string& address);

}  // namespace kelvarinth::ads
