#pragma once
#include <chrono>
#include <string_view>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::hebdate {

// The calendar day that a clock showing t reads in the named zone; an empty or unknown name
// means the computer's local zone. The day turns at midnight, not at nightfall.
GregorianDate CivilDateIn(std::string_view zoneName, std::chrono::system_clock::time_point t);

}  // namespace kelvarinth::hebdate
