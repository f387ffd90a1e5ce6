// The visual-order rewrite of the documents' HTML, and the text functions under it.
#include <cstdint>
#include <string_view>

#include "pdf/visual_html.hpp"
#include "pdf/visual_order.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarinth::pdf;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)ApplyVisualRTLToHTML(in);
  (void)ApplyStripNiqqudToHTML(in);
  (void)ReverseRTLGlyphs(in);
  return 0;
}
