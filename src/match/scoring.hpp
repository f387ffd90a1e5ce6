#pragma once
#include <cstdint>

#include "candidate/candidate.hpp"

namespace kelvarinth::match {

// Hebrew age when known, else the Gregorian one.
std::int64_t EffectiveAge(const candidate::Candidate& c);

// Compatibility of two cards from 0 to 100. Pure: no I/O, no state, never throws. Apart from
// texts that hold only white space, the order of the two cards does not matter.
int ScorePair(const candidate::Candidate& a, const candidate::Candidate& b);

}  // namespace kelvarinth::match
