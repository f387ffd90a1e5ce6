// The feed document, with its relative links resolved against the feed's base.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ads/feed.hpp"
#include "error/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth;
  try {
    const ads::Config c = ads::DecodeFeed(std::string_view(reinterpret_cast<const char*>(data), size),
                                          "https://feed.kelvarinth.invalid/a/b/");
    (void)nlohmann::json(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const Error&) {
  }
  return 0;
}
