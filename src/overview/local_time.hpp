#pragma once
#include <chrono>
#include <string>

#include "hebdate/hebdate.hpp"

namespace kelvarinth::overview {

// The instant the local calendar day begins, in the machine's time zone (a day that starts
// inside a clock change begins at its first existing minute).
std::chrono::system_clock::time_point LocalMidnight(const hebdate::GregorianDate& day);
hebdate::GregorianDate LocalDate(std::chrono::system_clock::time_point t);
hebdate::GregorianDate AddDays(const hebdate::GregorianDate& day, int days);

// A bound to compare stored times with as text: UTC with milliseconds and "Z". Both forms the
// program stores, "…:SSZ" and "…:SS.mmmZ", sort against it as their instants do.
std::string TextBound(std::chrono::system_clock::time_point t);

}  // namespace kelvarinth::overview
