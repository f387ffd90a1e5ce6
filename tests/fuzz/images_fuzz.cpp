// Image bytes as they arrive from the web service or a photo file: the type sniffed from
// the first bytes, then decoded (or, for a JPEG, measured) for a document.
#include <cstdint>
#include <string>

#include "photos/image_type.hpp"
#include "typeset/images.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)photos::sniffImage(bytes);
  (void)typeset::DecodeImage(std::move(bytes));
  return 0;
}
