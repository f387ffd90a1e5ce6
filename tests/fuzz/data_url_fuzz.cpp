// Data URLs as the engine reads images and fonts from them, and the strict base64 of
// photos sent by the page: what is encoded decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "photos/base64.hpp"
#include "typeset/resources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)typeset::DecodeDataURL(in);
  (void)typeset::DecodeDataURL(std::string("data:image/png;base64,") + std::string(in));
  try {
    (void)photos::Base64Decode(in);
  } catch (const Error&) {
  }
  if (photos::Base64Decode(photos::Base64Encode(in)) != in) std::abort();
  return 0;
}
