#pragma once
#include <string>
#include <string_view>

namespace kelvarinth::photos {

// Standard base64 (RFC 4648 alphabet, padded).
std::string Base64Encode(std::string_view bytes);

// Strict decoding: padding required, line breaks skipped, anything else outside the alphabet
// refused with Error("illegal base64 data at input byte N").
std::string Base64Decode(std::string_view text);

}  // namespace kelvarinth::photos
