#pragma once
// Which way a document reads, decided from its letters when the caller did not say.
#include <string>
#include <string_view>

#include "pdf/options.hpp"

namespace kelvarinth::pdf {

struct DirectionAndLang {
  std::string Direction;  // "rtl" or "ltr"
  std::string Lang;

  bool operator==(const DirectionAndLang&) const = default;
};

// More Hebrew letters than Latin ones reads right to left in Hebrew, the reverse left to
// right in English; a tie takes the fallbacks.
DirectionAndLang DetectDirection(std::string_view html, std::string_view fallbackDirection,
                                 std::string_view fallbackLang);

// Inspects the body only when the caller gave neither a language nor a direction.
Options ResolveDirectionByBody(std::string_view body, const Options& normalized);

// The text of an HTML fragment for counting letters: tags become spaces, character
// references are decoded and every white-space character is an ASCII space.
std::string stripTags(std::string_view html);

}  // namespace kelvarinth::pdf
