#pragma once
#include <string>
#include <string_view>

namespace kelvarinth::pdf {

// The one escape for text and attribute values written into generated documents:
// exactly & ' < > and the double quote, so output is stable and safe in both places.
std::string EscapeHTML(std::string_view text);

}  // namespace kelvarinth::pdf
