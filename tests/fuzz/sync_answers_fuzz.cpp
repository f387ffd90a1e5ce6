// The web service's answers as the sync client reads them: the first byte picks the
// answer (pull or statuses), the rest is its body. Lock, ack and status pushes read only
// the status code, never the body.
#include <cstdint>
#include <string_view>

#include "syncweb/json_reader.hpp"
#include "syncweb/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth::syncweb;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const auto doc = ParseJSON(body);
    if (data[0] & 1) {
      (void)DecodeStatuses(doc);
    } else {
      const PullResult pull = DecodePullResult(doc);
      for (const auto& c : pull.candidates) (void)nlohmann::json(c).dump();
    }
  } catch (const kelvarinth::Error&) {
  }
  return 0;
}
