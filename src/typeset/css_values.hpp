#pragma once
// Single CSS values → engine values. Each parser answers nullopt for a value it does
// not understand, and the declaration is then ignored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/style.hpp"

namespace kelvarinth::typeset {

std::string_view Trim(std::string_view s);
// Splits a value at white space outside brackets and quotes.
std::vector<std::string> SplitValue(std::string_view value);

// Lengths resolve em against `emBase` (points); rem against the root's 12pt.
std::optional<Length> ParseLength(std::string_view value, double emBase);
std::optional<Color> ParseColor(std::string_view value);
std::vector<std::string> ParseFontFamilies(std::string_view value);
int ParseFontWeight(std::string_view value, int inherited);

}  // namespace kelvarinth::typeset
