#pragma once
#include <string>
#include <string_view>

namespace kelvarinth::match {

// Loose text comparisons of the scoring. Texts are UTF-8; a byte that is not valid UTF-8
// reads as U+FFFD, so a damaged card compares instead of throwing.

// Removes leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);
// Simple (one code point to one code point) lower-case mapping of every character.
std::string lowerText(std::string_view s);
// Equal after trimming, under simple case folding.
bool eqFold(std::string_view x, std::string_view y);
// The lower-case x contains the lower-case, trimmed y; x itself is not trimmed.
bool containsFold(std::string_view x, std::string_view y);
// Whole texts that fold together or contain one another, or a shared token after splitting
// at "/", "," and the Arabic comma: "Sephardi" overlaps "sephardi / Yemenite". An empty
// text overlaps nothing.
bool overlapFold(std::string_view x, std::string_view y);

}  // namespace kelvarinth::match
