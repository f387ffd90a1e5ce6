#pragma once
#include <string>
#include <string_view>

namespace kelvarinth::candidate {

inline std::string TrimSpace(std::string_view s) {
  constexpr const char* kSpace = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(kSpace) - b + 1));
}

}  // namespace kelvarinth::candidate
