#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "store/store.hpp"

namespace kelvarinth::overview {

// The table app_settings: small named values kept between runs.
std::optional<std::string> ReadSetting(store::Store& db, std::string_view name);
void WriteSetting(store::Store& db, std::string_view name, std::string_view value);
// Writes the value only when it sorts after the stored one (a mark that only moves forward,
// whichever of two calls comes last).
void AdvanceSetting(store::Store& db, std::string_view name, std::string_view value);

}  // namespace kelvarinth::overview
