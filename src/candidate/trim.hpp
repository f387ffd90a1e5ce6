#pragma once
#include <string>
#include <string_view>

namespace kelvarinth::candidate {

// Length in bytes of the Unicode White_Space character that starts s, or 0. A no-break space
// pasted from a web page or a word processor must trim like a plain one.
inline std::size_t WhiteSpaceAt(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= '\t' && c0 <= '\r')) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;    // U+1680
  if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                // U+2000..200A, 2028, 2029, 202F
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the White_Space character that ends s, or 0.
inline std::size_t WhiteSpaceBefore(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (WhiteSpaceAt(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

// s without leading and trailing Unicode White_Space.
inline std::string TrimSpace(std::string_view s) {
  while (std::size_t n = WhiteSpaceAt(s)) s.remove_prefix(n);
  while (std::size_t n = WhiteSpaceBefore(s)) s.remove_suffix(n);
  return std::string(s);
}

}  // namespace kelvarinth::candidate
