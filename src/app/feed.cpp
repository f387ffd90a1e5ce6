/*
 * Asks ads::Fetch for the ad configuration, giving it the config folder, the deployment's two feed
 * addresses and the current time in microseconds.
 */
#include "ads/feed.hpp"
#include "app/app.hpp"

namespace kelvarinth::app {

ads::Config App::FetchAds() {
  const ads::FeedOptions options{.UserAgent = "kelvarinth/1.0.7", .AppKey = "kelvarinth", .Version = "1.0.7", .Dir = cfgDir_};
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  return ads::Fetch(options, ads::FeedAddress{deployment_.feedURL, deployment_.feedBaseURL}, now);
}

}  // namespace kelvarinth::app
