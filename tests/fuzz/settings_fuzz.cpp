// The sync settings file as it is read at start: whatever is on disk gives settings and
// at most a reason, and what is read can be written back.
#include <cstdint>
#include <string_view>

#include "syncweb/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth::syncweb;
  const LoadedSettings loaded =
      DecodeSettings(std::string_view(reinterpret_cast<const char*>(data), size), "https://sync.kelvarinth.invalid");
  (void)EncodeSettings(loaded.settings);
  return 0;
}
