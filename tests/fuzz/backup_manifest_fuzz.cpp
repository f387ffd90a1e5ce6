// A backup's manifest as the listing and a restore read it: any text gives a manifest or a
// refusal, and a manifest read is written back to the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup/manifest.hpp"
#include "error/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth::backup;
  Manifest m;
  try {
    m = DecodeManifest(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const kelvarinth::Error&) {
    return 0;
  }
  const Manifest again = DecodeManifest(EncodeManifest(m));
  if (again.counts != m.counts || again.files.size() != m.files.size() || again.createdAt != m.createdAt) std::abort();
  return 0;
}
