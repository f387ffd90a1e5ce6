#pragma once
// Code-point level text handling shared by the pipeline's stages. Invalid UTF-8 bytes
// decode to U+FFFD, one per byte, so a damaged string still round-trips safely.
#include <string>
#include <string_view>

namespace kelvarinth::pdf {

std::u32string DecodeUTF8(std::string_view text);
std::string EncodeUTF8(std::u32string_view text);
void AppendUTF8(std::string& out, char32_t c);

// Trims Unicode white space from both ends.
std::string TrimSpace(std::string_view text);
bool IsBlank(std::string_view text);

// Simple (one code point to one code point) case mappings.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);

}  // namespace kelvarinth::pdf
